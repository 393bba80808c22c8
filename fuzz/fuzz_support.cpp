// A fuzz target's scratch folder and its file steps.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "zip_exercise.h"

namespace tessaly::fuzzing {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path>& Made() {
    static std::vector<fs::path> folders;
    return folders;
}

// Runs at normal exit only; RemoveTree also clears read-only files and folders a target left
// behind.
void RemoveMade() {
    for (const fs::path& folder : Made()) RemoveTree(folder);
}

}  // namespace

fs::path MakeScratchFolder(const std::string& prefix) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) Fail("fuzz", "no temporary folder: " + ec.message());
    std::random_device seed;
    std::mt19937_64 draw(seed());
    // A random 64-bit name rarely collides, so failing all 100 attempts means no folder can be
    // made here.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = base / (prefix + "-" + std::to_string(draw()));
        // create_directory is false for a name that exists: someone else's, never reused.
        if (fs::create_directory(folder, ec) && !ec) {
            // Registered only when the list is still empty, so the handler is installed once
            // however many folders are made.
            if (Made().empty()) std::atexit(RemoveMade);
            Made().push_back(folder);
            return folder;
        }
    }
    Fail("fuzz", "no scratch folder could be made under " + base.string());
}

void WriteInput(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    // Checked after close, so a failure while flushing is caught as well as one while writing.
    if (!out) Fail("fuzz", "cannot write " + path.string());
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string, not a failure.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    // An error ends the walk, so a missing or unreadable folder lists as empty.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

void Fail(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    // abort skips the atexit handler, so the scratch folder stays behind for inspection.
    std::abort();
}

}  // namespace tessaly::fuzzing
