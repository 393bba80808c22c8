// The archive tests' fixture and small file helpers.
#include "zip_test_support.h"

#include <fstream>
#include <iterator>

#include "archive/zip_paths.h"

namespace tessaly::test {

// The byte length is passed along with the data, so the conversion does not depend on a
// terminator.
std::u16string U16(const std::string& utf8) {
    std::u16string out;
    zip::Utf8ToUtf16(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), &out);
    return out;
}

std::string Utf8(const char16_t* text) {
    std::string out;
    zip::ToFileSystemPath(text, &out);
    return out;
}

// Truncation makes a rewrite replace a longer earlier file. A failed ASSERT_TRUE returns only from
// this helper, not from the calling test.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Reads the whole file in binary mode, so no newline translation takes place.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns 0 when the status cannot be read, for example for a missing path. The mask keeps only
// the permission bits.
unsigned ModeOf(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) return 0;
    return static_cast<unsigned>(status.permissions() & std::filesystem::perms::mask);
}

// Copies the bytes of the UTF-8 form one by one, so no narrow code page takes part.
std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// An error ends the walk quietly and returns what was gathered so far. generic_u8string supplies
// the '/' separators.
std::set<std::string> ListTree(const std::filesystem::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        out.insert(Utf8Of(std::filesystem::relative(it->path(), root).generic_u8string()));
    }
    return out;
}

// The previous folder is saved first, so that TearDown can return to it.
void ScratchTest::SetUp() {
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir);
}

// Back where the test started before the folder goes: Windows removes no current folder.
void ScratchTest::TearDown() {
    // m_previous stays empty when SetUp failed before saving it, and then there is nothing to
    // return to.
    if (!m_previous.empty()) std::filesystem::current_path(m_previous);
}

// Writes the bytes to m_dir under `name`, replacing any file of that name, then opens `zip` on
// that file by its full UTF-16 path.
int ScratchTest::OpenArchive(CLibZip& zip, const std::string& bytes, const std::string& name) {
    WriteBytes(m_dir / name, bytes);
    return zip.Open(U16(Utf8Of(m_dir / name)));
}

}  // namespace tessaly::test
