/*
 * Builds a zip package for the extraction benchmarks in a fresh temporary folder. It holds two
 * members of deterministic firmware-like bytes, one deflated and one stored. The constructor
 * writes the package and records its size, OutputFolder makes one subfolder per extractor, and the
 * destructor removes the whole folder. ExtractWithTessaly opens the package with CLibZip and
 * extracts members in index order into a single folder.
 */
#include "bench_package.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "archive/lib_zip.h"
#include "zip_builder.h"

namespace tessaly::bench {
namespace {

namespace fs = std::filesystem;

// 32 MiB deflated plus 9 MiB stored gives the 41 MiB that one extraction writes.
constexpr size_t kDeflatedBytes = 32u << 20;
constexpr size_t kStoredBytes = 9u << 20;

// Bytes shaped like a firmware image: instruction words from a small set of opcodes and
// registers, string tables, lookup tables, erased-flash padding and compressed assets.
std::string FirmwareLikeBytes(size_t size) {
    std::string out;
    out.reserve(size);
    // A fixed seed for a xorshift generator, so every run builds identical bytes.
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
        // Of 16 kinds: 9 are code, 2 strings, 1 table, 1 erased flash and 3 random words.
        const uint64_t kind = next() % 16;
        // Each chunk is 256 to 4351 bytes long.
        const size_t length = 256 + next() % 4096;
        if (kind < 9) {  // code: opcode, registers, small immediates
            for (size_t i = 0; i < length; i += 4) {
                const uint64_t r = next();
                const uint32_t word = (0xE0000000u | ((r & 0x0F) << 20)) | ((r >> 4 & 0x0F) << 16) |
                                      ((r >> 8 & 0x0F) << 12) | (r >> 12 & 0xFF);
                out.append(reinterpret_cast<const char*>(&word), 4);
            }
        } else if (kind < 11) {  // strings
            // The last word can run past length; the final resize trims any excess.
            for (const size_t end = out.size() + length; out.size() < end;) {
                out += kWords[next() % 12];
                out += (next() % 4 == 0) ? '\0' : ' ';
            }
        } else if (kind < 12) {  // tables
            const uint32_t step = static_cast<uint32_t>(next() % 64);
            for (uint32_t i = 0; i < length / 4; ++i) {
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
    out.resize(size);
    return out;
}

fs::path NewScratchFolder() {
    std::random_device random;
    // create_directory returns false when the name already exists, so up to 100 random names are
    // tried before aborting.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path dir = fs::temp_directory_path() / ("tessaly-bench-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(dir, ec)) return dir;
    }
    std::fprintf(stderr, "cannot make a scratch folder in %s\n", fs::temp_directory_path().string().c_str());
    std::abort();
}

}  // namespace

BenchPackage::BenchPackage() : dir(NewScratchFolder()), package(dir / "package.zip") {
    tessaly::test::ZipArchive archive;
    archive.members.push_back(tessaly::test::Deflated("R8V1", FirmwareLikeBytes(kDeflatedBytes)));
    archive.members.push_back(tessaly::test::Stored("R8V2", FirmwareLikeBytes(kStoredBytes)));
    const std::string built = archive.Build();
    std::ofstream out(package, std::ios::binary);
    out.write(built.data(), static_cast<std::streamsize>(built.size()));
    if (!out.flush()) std::abort();
    bytes = built.size();
    extractedBytes = kDeflatedBytes + kStoredBytes;
}

BenchPackage::~BenchPackage() {
    std::error_code ec;
    fs::remove_all(dir, ec);
}

fs::path BenchPackage::OutputFolder(const char* name) const {
    const fs::path out = dir / name;
    fs::create_directories(out);
    return out;
}

bool ExtractWithTessaly(const fs::path& package, const fs::path& outDir) {
    tessaly::CLibZip zip;
    if (zip.Open(package.u16string()) != tessaly::kZipOk) return false;
    tessaly::ZipEntryInfo info;
    // Entry -1 is queried for its index field, which the loop then uses as the member count.
    zip.GetEntry(-1, &info);
    bool ok = true;
    // The loop stops at the first member that fails, and Close still runs on both paths.
    for (int i = 0, n = info.index; i < n && ok; ++i) {
        ok = zip.GetEntry(i, &info) == tessaly::kZipOk &&
             zip.ExtractEntry(i, outDir.u16string() + u"/" + info.name) == tessaly::kZipOk;
    }
    zip.Close();
    return ok;
}

}  // namespace tessaly::bench
