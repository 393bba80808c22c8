// A folder of the running test's own under the temporary folder, named after the test and a
// number drawn for this process so that tests running side by side never share one; empty at
// the start, removed with everything in it at the end.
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
                 (prefix + "-" + std::to_string(ProcessNumber()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    // Drawn once: every folder of one process shares it, as they shared the process id.
    static unsigned ProcessNumber() {
        static const unsigned number = std::random_device{}();
        return number;
    }

    std::filesystem::path m_path;
};

}  // namespace tessaly::testing
