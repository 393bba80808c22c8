// Extraction speed of a 32 MiB firmware package, side by side with Info-ZIP unzip and bsdtar on
// the same archive in one run; prints our time as a ratio of theirs (below 1.0: we are faster).
// The reader checks every entry's crc-32 as it writes, as it always does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "lib_zip.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;      // scratch folder holding the package and one output folder per extractor
// Path of the one archive all three extractors read; MakePackage sets it inside g_dir before any
// benchmark runs.
fs::path g_package;

// Bytes shaped like a firmware image: instruction words from a small set of opcodes and
// registers, string tables, lookup tables, erased-flash padding and compressed assets.
std::string FirmwareLikeBytes(size_t size) {
    std::string out;
    out.reserve(size);
    // Fixed seed and xorshift steps make the output depend only on `size`, so every run builds
    // byte-identical members. A smaller size gives a prefix of a larger one: the 9 MiB member
    // equals the first 9 MiB of the 32 MiB one.
    uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    static const char* const kWords[] = {"error", "flash", "block", "write", "done ", "fiber",
                                         "splice", "arc  ", "motor", "init ", "fail ", "ok   "};
    while (out.size() < size) {
        // Picks the next section: 0..8 code (9 of 16), 9..10 strings, 11 tables, 12 erased flash,
        // 13..15 random bytes. Each section asks for 256..4351 bytes.
        const uint64_t kind = next() % 16;
        const size_t length = 256 + next() % 4096;
        if (kind < 9) {  // code: opcode, registers, small immediates
            // Steps of 4 can run up to 3 bytes past `length`; the final resize trims whatever the
            // last section overshoots.
            for (size_t i = 0; i < length; i += 4) {
                const uint64_t r = next();
                // Top nibble fixed at 0xE, three 4-bit fields and an 8-bit immediate, written in
                // host byte order. For r = 0x12345: fields 5, 4, 3 and immediate 0x12 give
                // 0xE0543012.
                const uint32_t word = (0xE0000000u | ((r & 0x0F) << 20)) | ((r >> 4 & 0x0F) << 16) |
                                      ((r >> 8 & 0x0F) << 12) | (r >> 12 & 0xFF);
                out.append(reinterpret_cast<const char*>(&word), 4);
            }
        } else if (kind < 11) {  // strings
            // May pass `end` by one word and its separator; roughly a quarter of the separators
            // are NUL.
            for (const size_t end = out.size() + length; out.size() < end;) {
                out += kWords[next() % 12];
                out += (next() % 4 == 0) ? '\0' : ' ';
            }
        } else if (kind < 12) {  // tables
            const uint32_t step = static_cast<uint32_t>(next() % 64);
            for (uint32_t i = 0; i < length / 4; ++i) {
                // An arithmetic series; a step of 0 gives a run of zeros.
                const uint32_t v = i * step;
                out.append(reinterpret_cast<const char*>(&v), 4);
            }
        } else if (kind < 13) {  // erased flash
            out.append(length, '\xFF');
        } else {  // compressed assets
            for (size_t i = 0; i < length; i += 8) {
                const uint64_t r = next();
                out.append(reinterpret_cast<const char*>(&r), 8);
            }
        }
    }
    // Cuts the last section so the result is exactly `size` bytes.
    out.resize(size);
    return out;
}

void MakePackage() {
    char pattern[] = "/tmp/tessaly-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; without a folder nothing can run, so the process
    // stops.
    if (mkdtemp(pattern) == nullptr) std::abort();
    g_dir = pattern;
    g_package = g_dir / "package.zip";
    tessaly::test::ZipArchive archive;
    // One 32 MiB deflated member and one 9 MiB stored member, so both the inflate path and the
    // plain copy path are timed.
    archive.members.push_back(tessaly::test::Deflated("R8V1", FirmwareLikeBytes(32u << 20)));
    tessaly::test::ZipMember image = tessaly::test::Stored("R8V2", FirmwareLikeBytes(9u << 20));
    archive.members.push_back(image);
    const std::string bytes = archive.Build();
    std::ofstream(g_package, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::printf("package: %s, %.1f MiB\n", g_package.c_str(), double(bytes.size()) / (1 << 20));
}

// Each extractor gets its own folder, so the tools never see each other's output; later iterations
// overwrite the files already there.
fs::path OutputFolder(const char* name) {
    const fs::path dir = g_dir / name;
    fs::create_directories(dir);
    return dir;
}

void BM_Tessaly(benchmark::State& state) {
    const std::string out = OutputFolder("tessaly").string();
    const std::string packageName = g_package.string();
    // Widened byte by byte, which is only right for ASCII paths such as the mkdtemp pattern.
    const std::u16string outPath(out.begin(), out.end());
    const std::u16string package(packageName.begin(), packageName.end());
    for (auto _ : state) {
        // Open, the entry loop and Close all sit inside the timed loop, so reading the central
        // directory is counted in every iteration.
        tessaly::CLibZip zip;
        if (zip.Open(package) != tessaly::kZipOk) {
            state.SkipWithError("open failed");
            break;
        }
        tessaly::ZipEntryInfo info;
        // With index -1 the loop below takes the returned info.index as its entry count.
        zip.GetEntry(-1, &info);
        for (int i = 0, n = info.index; i < n; ++i) {
            if (zip.GetEntry(i, &info) != tessaly::kZipOk ||
                zip.ExtractEntry(i, outPath + u"/" + info.name) != tessaly::kZipOk) {
                // No break: the remaining entries still extract, and the run is only marked as
                // failed.
                state.SkipWithError("extraction failed");
            }
        }
        zip.Close();
    }
}

void RunTool(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        // A tool that is missing or fails gives a nonzero status; the break leaves it with no
        // median, so PrintRatios skips it.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    }
}

void BM_Unzip(benchmark::State& state) {
    RunTool(state, "unzip -o -q " + g_package.string() + " -d " + OutputFolder("unzip").string());
}

void BM_Bsdtar(benchmark::State& state) {
    RunTool(state, "bsdtar -xf " + g_package.string() + " -C " + OutputFolder("bsdtar").string());
}

// Collects the median wall time of each benchmark while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Uses tabular output when stdout is not a terminal.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Keeps only the median row of the 7 repetitions, keyed by function name such as
            // "BM_Unzip"; errored runs are left out.
            if (run.aggregate_name == "median" && !run.error_occurred) {
                m_median[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        const auto ours = m_median.find("BM_Tessaly");
        // Without our own median there is nothing to divide, so nothing is printed.
        if (ours == m_median.end()) return;
        for (const char* other : {"BM_Unzip", "BM_Bsdtar"}) {
            const auto it = m_median.find(other);
            if (it == m_median.end()) continue;
            // `other + 3` drops the "BM_" prefix. For example, 120 ms against 150 ms prints 0.800.
            std::printf("ratio tessaly / %s: %.3f (%.1f ms vs %.1f ms, medians)\n", other + 3,
                        ours->second / it->second, ours->second, it->second);
        }
    }

private:
    std::map<std::string, double> m_median;
};

}  // namespace

// Wall time, because unzip and bsdtar do their work in child processes whose CPU time this process
// would not see.
BENCHMARK(BM_Tessaly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_Bsdtar)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Built after Initialize has taken the benchmark flags and before any run reads g_package.
    MakePackage();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing at exit.
    fs::remove_all(g_dir, ec);
    benchmark::Shutdown();
    return 0;
}
