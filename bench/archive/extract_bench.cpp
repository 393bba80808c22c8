// Extraction speed of a 32 MiB firmware package, side by side with Info-ZIP unzip and bsdtar on
// the same archive in one run; prints our time as a ratio of theirs (below 1.0: we are faster).
// The reader checks every entry's crc-32 as it writes, as it always does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench_package.h"

namespace {

std::unique_ptr<tessaly::bench::BenchPackage> g_package;

void BM_Tessaly(benchmark::State& state) {
    const auto out = g_package->OutputFolder("tessaly");
    for (auto _ : state) {
        if (!tessaly::bench::ExtractWithTessaly(g_package->package, out)) {
            state.SkipWithError("extraction failed");
            break;
        }
    }
}

void RunTool(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    }
}

void BM_Unzip(benchmark::State& state) {
    RunTool(state, "unzip -o -q " + g_package->package.string() + " -d " + g_package->OutputFolder("unzip").string());
}

void BM_Bsdtar(benchmark::State& state) {
    RunTool(state, "bsdtar -xf " + g_package->package.string() + " -C " + g_package->OutputFolder("bsdtar").string());
}

// A run that failed: older versions of the library say so with a flag, newer ones mark the run
// skipped with an error; whichever member this version has is the one used.
template <typename R>
auto Failed(const R& run, int) -> decltype(static_cast<bool>(run.error_occurred)) {
    return run.error_occurred;
}
template <typename R>
auto Failed(const R& run, long) -> decltype(static_cast<bool>(run.skipped)) {
    return static_cast<bool>(run.skipped);
}

// Collects the median wall time of each benchmark while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median" && !Failed(run, 0)) {
                m_median[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        const auto ours = m_median.find("BM_Tessaly");
        if (ours == m_median.end()) return;
        for (const char* other : {"BM_Unzip", "BM_Bsdtar"}) {
            const auto it = m_median.find(other);
            if (it == m_median.end()) continue;
            std::printf("ratio tessaly / %s: %.3f (%.1f ms vs %.1f ms, medians)\n", other + 3,
                        ours->second / it->second, ours->second, it->second);
        }
    }

private:
    std::map<std::string, double> m_median;
};

}  // namespace

BENCHMARK(BM_Tessaly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_Bsdtar)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_package = std::make_unique<tessaly::bench::BenchPackage>();
    std::printf("package: %s, %.1f MiB\n", g_package->package.string().c_str(),
                double(g_package->bytes) / (1 << 20));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    g_package.reset();
    benchmark::Shutdown();
    return 0;
}
