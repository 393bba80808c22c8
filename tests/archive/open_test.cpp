// Opening archives: the end record search, its limits, and the end record's consistency checks.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "zip_builder.h"
#include "zip_test_support.h"

namespace tessaly::test {
namespace {

// Fixture for the open tests; it inherits the scratch folder, which is made the current folder,
// and OpenArchive from ScratchTest.
class OpenTest : public ScratchTest {
protected:
    // One stored member named MLO holding "boot loader"; the last test extracts it and compares
    // these exact bytes.
    static ZipArchive OneMember() {
        ZipArchive archive;
        archive.members.push_back(Stored("MLO", "boot loader"));
        return archive;
    }

    // Asks GetEntry for index -1 and returns the index it reports; the tests below expect this to
    // be the member count: 2 for two members, 0 for an empty archive.
    int EntryCount(CLibZip& zip) {
        ZipEntryInfo info;
        EXPECT_EQ(zip.GetEntry(-1, &info), kZipOk);
        return info.index;
    }
};

TEST_F(OpenTest, OpensAnArchiveAndCountsItsEntries) {
    ZipArchive archive = OneMember();
    archive.members.push_back(Deflated("R8V1", PatternBytes(5000)));
    CLibZip zip;
    ASSERT_EQ(OpenArchive(zip, archive.Build()), kZipOk);
    EXPECT_EQ(EntryCount(zip), 2);
    EXPECT_EQ(zip.Close(), kZipOk);
}

// Every case must fail with kZipNoEndRecord. In the last case, the 4-byte signature plus 10 zero
// bytes makes 14 bytes, fewer than the 22 that a whole end record takes.
TEST_F(OpenTest, RefusesFilesThatAreNoArchive) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"text", PatternBytes(100000)},
        {"bare 22-byte end record at offset 0", ZipArchive{}.Build()},
        {"end record cut short", PatternBytes(300) + "PK\x05\x06" + std::string(10, '\0')},
    };
    for (const auto& c : cases) {
        CLibZip zip;
        EXPECT_EQ(OpenArchive(zip, c.bytes), kZipNoEndRecord) << c.what;
    }
}

// A single byte ahead of an archive with no members is enough for it to open. It then counts 0
// entries, and index 0 is out of range.
TEST_F(OpenTest, EmptyArchiveBehindOtherDataOpens) {
    ZipArchive archive;
    archive.prefix = "x";
    CLibZip zip;
    ASSERT_EQ(OpenArchive(zip, archive.Build()), kZipOk);
    EXPECT_EQ(EntryCount(zip), 0);
    ZipEntryInfo info;
    EXPECT_EQ(zip.GetEntry(0, &info), kZipIndexOutOfRange);
}

// A 65,513-byte comment puts the end record's start 22 + 65,513 = 65,535 bytes before the file's
// end, and the open is expected to succeed. One more byte puts it outside the search, and no end
// record is found.
TEST_F(OpenTest, CommentUpTo65513BytesIsWithinTheSearch) {
    for (const size_t length : {size_t{65513}, size_t{65514}}) {
        ZipArchive archive = OneMember();
        archive.end.comment = std::string(length, 'c');
        CLibZip zip;
        EXPECT_EQ(OpenArchive(zip, archive.Build()), length <= 65513 ? kZipOk : kZipNoEndRecord)
            << "comment of " << length << " bytes";
    }
}

TEST_F(OpenTest, FindsTheSignatureWhereverItLiesAgainstTheBlockEdges) {
    // The search reads 1,028-byte blocks stepping back 1,024 bytes; end records that start 22 +
    // comment bytes before the end of the file sweep across the first two block edges.
    for (size_t comment = 996; comment <= 1012; ++comment) {
        // The comment lengths put the record's start 1,018 to 1,034 bytes before the end, so the
        // signature straddles the last block's edge. Adding 1,024 repeats the same sweep one block
        // step further back.
        for (const size_t extra : {size_t{0}, size_t{1024}}) {
            ZipArchive archive = OneMember();
            archive.prefix = PatternBytes(5000);  // so that the blocks do not start at offset 0
            archive.end.comment = std::string(comment + extra, 'c');
            CLibZip zip;
            ASSERT_EQ(OpenArchive(zip, archive.Build()), kZipOk) << comment + extra;
            EXPECT_EQ(EntryCount(zip), 1);
        }
    }
}

// With 1,000 bytes ahead of the archive, entry 0 must still read as MLO.
TEST_F(OpenTest, DataAheadOfTheArchiveIsSkipped) {
    ZipArchive archive = OneMember();
    archive.prefix = PatternBytes(1000);
    CLibZip zip;
    ASSERT_EQ(OpenArchive(zip, archive.Build()), kZipOk);
    ZipEntryInfo info;
    ASSERT_EQ(zip.GetEntry(0, &info), kZipOk);
    EXPECT_EQ(Utf8(info.name), "MLO");
}

// Each case alters one field of a valid one-member end record. Expecting kZipBadEndRecord rather
// than kZipNoEndRecord means the record is found and then refused by its field checks.
TEST_F(OpenTest, InconsistentEndRecordsAreRefused) {
    const struct {
        const char* what;
        void (*damage)(ZipEndRecord&);
    } cases[] = {
        {"disk number 1", [](ZipEndRecord& e) { e.diskNumber = 1; }},
        {"central directory on disk 1", [](ZipEndRecord& e) { e.centralDisk = 1; }},
        {"entry counts differ", [](ZipEndRecord& e) { e.entriesOnDisk = 2; }},
        {"directory reaches past the end record", [](ZipEndRecord& e) { e.centralOffset = 1000; }},
    };
    for (const auto& c : cases) {
        ZipArchive archive = OneMember();
        c.damage(archive.end);
        CLibZip zip;
        EXPECT_EQ(OpenArchive(zip, archive.Build()), kZipBadEndRecord) << c.what;
    }
}

// A missing path and a folder both fail at the open itself with kZipCannotCreateFile.
TEST_F(OpenTest, FilesThatCannotBeOpenedOrAreNoDiskFiles) {
    CLibZip missing;
    EXPECT_EQ(missing.Open(U16((m_dir / "missing.zip").string())), kZipCannotCreateFile);

    CLibZip folder;
    EXPECT_EQ(folder.Open(U16(Utf8Of(m_dir))), kZipCannotCreateFile);

#ifdef _WIN32
    // A device opens but is no disk file.
    CLibZip device;
    EXPECT_EQ(device.Open(u"NUL"), kZipNoEndRecord);
#else
    // A pipe without a writer must neither block nor count as an archive.
    ASSERT_EQ(mkfifo((m_dir / "pipe").c_str(), 0600), 0);
    CLibZip pipe;
    EXPECT_EQ(pipe.Open(U16((m_dir / "pipe").string())), kZipNoEndRecord);
#endif
}

// A second Open on an open object returns kZipAlreadyOpen. The archive that is already open must
// still count one entry and extract.
TEST_F(OpenTest, SecondOpenIsRefusedAndTheFirstStaysUsable) {
    CLibZip zip;
    ASSERT_EQ(OpenArchive(zip, OneMember().Build()), kZipOk);
    // The name other.zip matters: writing under the default t.zip would truncate the file that the
    // first archive is open on.
    EXPECT_EQ(OpenArchive(zip, OneMember().Build(), "other.zip"), kZipAlreadyOpen);
    EXPECT_EQ(EntryCount(zip), 1);
    // The relative path u"MLO" lands in m_dir, because SetUp made it the current folder.
    EXPECT_EQ(zip.ExtractEntry(0, u"MLO"), kZipOk);
    EXPECT_EQ(ReadBytes(m_dir / "MLO"), "boot loader");
}

}  // namespace
}  // namespace tessaly::test
