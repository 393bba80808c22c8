// A folder of the test's own under the system's temporary folder: a name no other folder had,
// made by this object (so tests running side by side never share one), for this user alone;
// removed with everything in it at the end, read-only files and folders included.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaly::testing {

class ScratchFolder {
public:
    // `prefix` starts the folder's name, so that one left behind says whose it was.
    explicit ScratchFolder(std::string_view prefix = "tessaly") {
        namespace fs = std::filesystem;
        std::random_device random;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(random()));
            // False for a name that is taken: someone else's folder, never used.
            std::error_code ec;
            if (!fs::create_directory(candidate, ec)) continue;
            fs::permissions(candidate, fs::perms::owner_all, ec);  // as mkdtemp makes it
            m_path = candidate;
        }
        if (m_path.empty()) throw std::runtime_error("no scratch folder could be made under the temporary folder");
        const std::u8string text = m_path.u8string();
        m_utf8.assign(text.begin(), text.end());
    }
    ~ScratchFolder() { RemoveTree(m_path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The folder's path as UTF-8 text, as the code under test takes paths.
    const std::string& Utf8() const { return m_utf8; }

    // Writes `content` into the file `name` of the folder; returns the file's path as UTF-8.
    std::string Write(const std::string& name, std::span<const uint8_t> content) const {
        const std::string path = m_utf8 + "/" + name;
        std::ofstream(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return path;
    }

private:
    // A file in a folder without write permission could not be removed, nor on Windows a file
    // with the read-only attribute: everything is made writable first. Links are removed, never
    // followed; a permission that cannot be changed does not end the walk.
    static void RemoveTree(const std::filesystem::path& root) {
        namespace fs = std::filesystem;
        std::error_code walk;
        for (auto it = fs::recursive_directory_iterator(root, walk); !walk && it != fs::recursive_directory_iterator();
             it.increment(walk)) {
            std::error_code ignored;
            if (it->is_symlink(ignored)) continue;
            const bool folder = it->is_directory(ignored);
            fs::permissions(it->path(), folder ? fs::perms::owner_all : fs::perms::owner_write,
                            fs::perm_options::add, ignored);
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::filesystem::path m_path;
    std::string m_utf8;
};

}  // namespace tessaly::testing
