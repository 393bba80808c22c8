// Extraction time of the benchmark package by our reader alone, with nothing but the standard
// library around it, so that the same program runs natively and cross-built under Wine
// (scripts/bench-windows sets the two side by side).
// Usage: tessaly_extract_time [runs]   (default 7; prints the median)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_figures.h"
#include "bench_package.h"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const tessaly::bench::BenchPackage package;
    const auto out = package.OutputFolder("tessaly");
    std::vector<double> millis;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!tessaly::bench::ExtractWithTessaly(package.package, out)) {
            std::fprintf(stderr, "extraction failed\n");
            return 1;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double median = tessaly::testing::Median(millis);
    std::printf("extraction of a %.1f MiB package (%.1f MiB written), %d runs\n", double(package.bytes) / (1 << 20),
                double(package.extractedBytes) / (1 << 20), runs);
    std::printf("median %.1f ms, %.0f MiB/s written\n", median,
                double(package.extractedBytes) / (1 << 20) / (median / 1000.0));
    return 0;
}
