// libFuzzer target for the archive reader: each input is written to a file in a private scratch
// folder and read with every operation, with a work folder beneath it as the current folder.
// The work folder holds links planted as an attacker would (symlinks to a folder outside it, a
// hard link to a file outside it); after each input the target aborts if anything outside the
// work folder changed: the outside folder and its file, the input archive, the scratch folder's
// listing. The work folder is emptied after each input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "zip_exercise.h"

namespace {

namespace fs = std::filesystem;
using tessaly::fuzzing::Listing;
using tessaly::fuzzing::ReadAll;

fs::path g_scratch;
fs::path g_home;  // libFuzzer reads its input folders relative to this
constexpr const char* kKeptBytes = "outside the work folder";

std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

void Require(bool holds, const char* what) {
    if (!holds) tessaly::fuzzing::Fail("zip_fuzz", std::string("the reader wrote outside its work folder: ") + what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_scratch = tessaly::fuzzing::MakeScratchFolder("tessaly-fuzz-zip");
    g_home = fs::current_path();
    fs::create_directory(g_scratch / "outside");
    const std::string kept = kKeptBytes;
    tessaly::fuzzing::WriteInput(g_scratch / "outside" / "keep", reinterpret_cast<const uint8_t*>(kept.data()),
                                 kept.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path work = g_scratch / "work";
    const fs::path staged = work / "staged";
    fs::create_directories(staged);
    for (const fs::path& folder : {work, staged}) {
        // Where links cannot be made (Windows without the privilege), the rest still runs.
        std::error_code ec;
        fs::create_directory_symlink(g_scratch / "outside", folder / "up", ec);
        fs::create_hard_link(g_scratch / "outside" / "keep", folder / "keep", ec);
    }
    fs::current_path(work);
    const fs::path archive = g_scratch / "input.zip";
    const std::string input(reinterpret_cast<const char*>(data), size);
    tessaly::fuzzing::WriteInput(archive, data, size);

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
