// libFuzzer target for package planning and staging: each input is a package (a ZIP archive) in
// a private scratch folder, checked in a dry run and then staged into a staging folder beneath
// that scratch folder. Member names, sizes and attributes all come from the input. After each
// input the target aborts when staging broke its promises: a staged package lists paths inside
// the staging folder, each holding its member's size; a refused one leaves nothing of itself;
// nothing outside the staging folder changed, nor the package itself.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "firmware/firmware_package.h"
#include "fuzz_support.h"
#include "archive/lib_zip.h"
#include "zip_exercise.h"  // RemoveTree

namespace {

namespace fs = std::filesystem;
using tessaly::fuzzing::Fail;
using tessaly::fuzzing::Listing;
using tessaly::fuzzing::ReadAll;

fs::path g_scratch;
constexpr const char* kKeptBytes = "outside the staging folder";

std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

void Require(bool holds, const std::string& what) {
    if (!holds) Fail("package_fuzz", what);
}

// One staging of the package in `archive` into `staging`; true when it was staged.
bool Stage(const fs::path& archive, const fs::path& staging, bool dryRun) {
    tessaly::CLibZip zip;
    if (zip.Open(Widen(archive.string())) != tessaly::kZipOk) return false;
    tessaly::StageOptions options;
    options.dryRun = dryRun;
    const std::string folder = staging.string() + static_cast<char>(fs::path::preferred_separator);
    const tessaly::PrepareResult result = tessaly::UnpackPackage(zip, folder, options);
    if (result.outcome != tessaly::PrepareOutcome::Ready) {
        Require(result.paths.empty(), "a refused package lists paths");
        Require(Listing(staging).empty(), "a refused package left files in the staging folder");
        return false;
    }
    Require(result.paths.size() == result.sizes.size(), "paths and sizes differ in number");
    if (dryRun) {
        Require(Listing(staging).empty(), "a dry run wrote into the staging folder");
        return true;
    }
    for (size_t i = 0; i < result.paths.size(); ++i) {
        const fs::path staged(result.paths[i]);
        Require(staged.parent_path() == staging, "a staged path outside the staging folder: " + result.paths[i]);
        std::error_code ec;
        Require(fs::is_regular_file(fs::symlink_status(staged, ec)), "a staged path is no file: " + result.paths[i]);
        Require(fs::file_size(staged, ec) == result.sizes[i], "a staged file of another size: " + result.paths[i]);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_scratch = tessaly::fuzzing::MakeScratchFolder("tessaly-fuzz-package");
    fs::create_directory(g_scratch / "outside");
    const std::string kept = kKeptBytes;
    tessaly::fuzzing::WriteInput(g_scratch / "outside" / "keep", reinterpret_cast<const uint8_t*>(kept.data()),
                                 kept.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path staging = g_scratch / "staging";
    fs::create_directory(staging);
    // The staging folder is the user's own and writable by nobody else, as staging requires.
    fs::permissions(staging, fs::perms::owner_all);
    const fs::path archive = g_scratch / "package.zip";
    tessaly::fuzzing::WriteInput(archive, data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);

    Stage(archive, staging, true);
    Stage(archive, staging, false);

    Require(Listing(g_scratch) == std::set<std::string>{"outside", "package.zip", "staging"},
            "staging wrote beside the staging folder");
    Require(Listing(g_scratch / "outside") == std::set<std::string>{"keep"}, "staging wrote into another folder");
    Require(ReadAll(g_scratch / "outside" / "keep") == kKeptBytes, "staging changed a file outside");
    Require(ReadAll(archive) == input, "staging changed the package");
    tessaly::fuzzing::RemoveTree(staging);
    return 0;
}
