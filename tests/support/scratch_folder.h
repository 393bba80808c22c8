// A folder of the running test's own under the temporary folder, named after the test and a
// number drawn for this process so that tests running side by side never share one; empty at
// the start, removed with everything in it at the end. The name is one folder whatever the
// test's name holds: a parameterised test's "Case/3" would otherwise make two, and only the
// inner one would go.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace tessaly::testing {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix)
        : m_path(std::filesystem::temp_directory_path() /
                 OneName(prefix + "-" + std::to_string(ProcessNumber()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directory(m_path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    // `name` as a single file name: anything but letters, digits, '-', '_' and '.' becomes '_',
    // and it is kept well below any system's limit.
    static std::string OneName(std::string name) {
        for (char& c : name) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '-' || c == '_' || c == '.';
            if (!plain) c = '_';
        }
        return name.substr(0, 120);
    }

    // Drawn once: every folder of one process shares it, as they shared the process id.
    static unsigned ProcessNumber() {
        static const unsigned number = std::random_device{}();
        return number;
    }

    std::filesystem::path m_path;
};

}  // namespace tessaly::testing
