// The package both extraction benchmarks time: 41 MiB of firmware-like bytes in two members, one
// deflated and one stored, in a scratch folder of its own; and one extraction of it by our reader.
#pragma once

#include <filesystem>
#include <string>

namespace tessaly::bench {

struct BenchPackage {
    BenchPackage();   // builds the package; aborts when it cannot be written
    ~BenchPackage();  // removes the scratch folder
    BenchPackage(const BenchPackage&) = delete;
    BenchPackage& operator=(const BenchPackage&) = delete;

    std::filesystem::path dir;      // scratch folder: the package and one output folder per extractor
    std::filesystem::path package;  // dir / "package.zip"
    size_t bytes = 0;               // the package's size
    size_t extractedBytes = 0;      // what one extraction writes

    std::filesystem::path OutputFolder(const char* name) const;
};

// Extracts every member of `package` into `outDir` with Tessaly's reader (crc-32 checked as it
// writes); false on any failure.
bool ExtractWithTessaly(const std::filesystem::path& package, const std::filesystem::path& outDir);

}  // namespace tessaly::bench
