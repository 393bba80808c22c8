// libFuzzer target for the archive reader: each input is written to a file in a private scratch
// folder and read with every operation, with a work folder beneath it as the current folder.
// The work folder holds links planted as an attacker would (symlinks to a folder outside it, a
// hard link to a file outside it); after each input the target aborts if anything outside the
// work folder changed: the outside folder and its file, the input archive, the scratch folder's
// listing. The work folder is emptied after each input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "zip_exercise.h"

namespace {

namespace fs = std::filesystem;

fs::path g_scratch;
fs::path g_home;  // libFuzzer reads its input folders relative to this
constexpr const char* kKeptBytes = "outside the work folder";

std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "zip_fuzz: the reader wrote outside its work folder: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "tessaly-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_scratch = pattern;
    g_home = fs::current_path();
    fs::create_directory(g_scratch / "outside");
    std::ofstream(g_scratch / "outside" / "keep", std::ios::binary) << kKeptBytes;
    std::atexit([] { tessaly::fuzzing::RemoveTree(g_scratch); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path work = g_scratch / "work";
    const fs::path staged = work / "staged";
    fs::create_directories(staged);
    for (const fs::path& folder : {work, staged}) {
        fs::create_directory_symlink(g_scratch / "outside", folder / "up");
        fs::create_hard_link(g_scratch / "outside" / "keep", folder / "keep");
    }
    fs::current_path(work);
    const fs::path archive = g_scratch / "input.zip";
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << input;

    tessaly::fuzzing::ExerciseArchive(Widen(archive.string()), Widen(staged.string()));

    fs::current_path(g_home);
    Require(Listing(g_scratch) == std::set<std::string>{"input.zip", "outside", "work"},
            "the scratch folder");
    Require(Listing(g_scratch / "outside") == std::set<std::string>{"keep"}, "the outside folder");
    Require(ReadAll(g_scratch / "outside" / "keep") == kKeptBytes, "a hard-linked file");
    Require(ReadAll(archive) == input, "the archive being read");
    tessaly::fuzzing::RemoveTree(work);
    return 0;
}
