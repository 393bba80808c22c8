// Shared fixtures of the archive tests: a scratch folder that is the current folder while a
// test runs, file helpers, and path conversion.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "archive/lib_zip.h"
#include "scratch_folder.h"

namespace tessaly::test {

// Widens ASCII or UTF-8 text, as the reader's interface wants UTF-16 paths.
std::u16string U16(const std::string& utf8);
std::string Utf8(const char16_t* text);

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);
// The permission bits as Linux has them; on Windows 0444 or 0666 (0555 or 0777 for a folder),
// by the read-only attribute.
unsigned ModeOf(const std::filesystem::path& path);
// A path's text as UTF-8, and a path from UTF-8 text, whatever the system's narrow code page.
std::string Utf8Of(const std::filesystem::path& path);
std::filesystem::path PathOf(const std::string& utf8);

// Every file and folder beneath `root`, as paths relative to it with '/' between their parts;
// links are not followed.
std::set<std::string> ListTree(const std::filesystem::path& root);


// A fresh folder under the temporary folder, made current for the test and removed after it.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the archive into the scratch folder and opens `zip` on it.
    int OpenArchive(CLibZip& zip, const std::string& bytes, const std::string& name = "t.zip");

    testing::ScratchFolder m_scratch{"tessaly-zip"};
    const std::filesystem::path& m_dir = m_scratch.Path();

private:
    std::filesystem::path m_previous;
};

}  // namespace tessaly::test
