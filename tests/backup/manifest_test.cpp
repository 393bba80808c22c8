// The MANIFEST's text: written and read back, and what is refused when read.
#include "backup/manifest.h"

#include <gtest/gtest.h>

namespace tessaly::backup {
namespace {

// A digest in the form the parser accepts: 64 lowercase hex characters. The refusal cases below
// differ from it by one character fewer or by upper case.
const std::string kDigest(64, 'a');

// Writes a manifest and parses the text back. The first line is the title, and an empty line ends
// the fields. Each file line that follows is digest, two spaces, size, two spaces, name.
TEST(Manifest, ReadsBackWhatItWrites) {
    Manifest written;
    // Fields keep their order, and both keys and values may hold spaces, as "missing images" and
    // "3 7" do.
    written.fields = {{"serial", "AB1234"}, {"started", "2026-12-14T01:45:03Z"}, {"missing images", "3 7"}};
    // The second entry has size 0, so a zero size must read back as a size, unlike the refused
    // case of no size at all.
    written.files = {{kDigest, 230454, "image-001.bmp"}, {std::string(64, '0'), 0, "history.csv"}};
    const std::string text = FormatManifest(written);
    EXPECT_EQ(text.substr(0, text.find('\n')), kManifestTitle);
    EXPECT_NE(text.find("\n\n" + kDigest + "  230454  image-001.bmp\n"), std::string::npos) << text;
    const std::optional<Manifest> read = ParseManifest(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->fields, written.fields);
    ASSERT_EQ(read->files.size(), 2u);
    EXPECT_EQ(read->files[0].name, "image-001.bmp");
    EXPECT_EQ(read->files[0].size, 230454u);
    EXPECT_EQ(read->files[1].sha256, std::string(64, '0'));
    EXPECT_EQ(read->Field("missing images"), "3 7");
    // A key that is not present reads as an empty string, not as a failure.
    EXPECT_EQ(read->Field("absent"), "");
}

// A manifest that could let a check pass over a file, or lead it out of the backup, is none.
TEST(Manifest, RefusesWhatIsNoManifest) {
    struct Case {
        const char* name;
        std::string text;
        const char* line;  // what `why` starts with
    };
    const std::string title = std::string(kManifestTitle) + "\n";
    const Case cases[] = {
        {"other_title", "tessaly backup manifest 2\n\n", "line 1"},
        {"no_file_list", title + "serial: AB1234\n", "line 2"},
        {"field_without_colon", title + "serial AB1234\n\n", "line 2"},
        {"short_digest", title + "\n" + std::string(63, 'a') + "  1  a.bmp\n", "line 3"},
        {"upper_case_digest", title + "\n" + std::string(64, 'A') + "  1  a.bmp\n", "line 3"},
        {"no_size", title + "\n" + kDigest + "    a.bmp\n", "line 3"},
        {"negative_size", title + "\n" + kDigest + "  -1  a.bmp\n", "line 3"},
        {"no_name", title + "\n" + kDigest + "  1\n", "line 3"},
        {"name_leaves_folder", title + "\n" + kDigest + "  1  ../x.bmp\n", "line 3"},
        {"name_is_parent", title + "\n" + kDigest + "  1  ..\n", "line 3"},
        {"manifest_listed", title + "\n" + kDigest + "  1  MANIFEST\n", "line 3"},
    };
    for (const Case& c : cases) {
        std::string why;
        // Every case must be refused, with the reason filled in.
        EXPECT_FALSE(ParseManifest(c.text, &why).has_value()) << c.name;
        // rfind at position 0 tests that why starts with the expected line. An empty why gives
        // npos and fails.
        EXPECT_EQ(why.rfind(c.line, 0), 0u) << c.name << ": " << why;
    }
}

}  // namespace
}  // namespace tessaly::backup
