// Entry information: the count, the walk in any order, names, attributes, times, and the checks
// that the central directory and the local headers agree.
#include <chrono>
#include <functional>

#include "zip_builder.h"
#include "archive/zip_metadata.h"
#include "zip_test_support.h"

namespace tessaly::test {
namespace {

// Converts Unix seconds to 100-nanosecond ticks counted from 1601-01-01, the scale of the entry
// times; the constant is the tick count from 1601 to 1970. Example: 1700000000 gives
// 17000000000000000 plus that offset, 133444736000000000.
uint64_t TicksOfUnix(int64_t seconds) {
    return static_cast<uint64_t>(seconds) * 10'000'000u + 116'444'736'000'000'000u;
}

// Turns the calendar date into days since 1970 through std::chrono, takes those as seconds and
// adds the time of day. Example: 2025-01-12 13:48:58 gives 1736689738 seconds before the tick
// conversion.
uint64_t TicksOfUtc(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_days date{year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                       std::chrono::day{static_cast<unsigned>(day)}}};
    return TicksOfUnix(date.time_since_epoch() / seconds{1} + hour * 3600 + minute * 60 + second);
}

// The whole name field is compared, not just up to its first NUL, so units left over past the
// terminator also count as a difference.
void ExpectSameInfo(const ZipEntryInfo& a, const ZipEntryInfo& b) {
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(std::u16string(a.name, kZipNameUnits), std::u16string(b.name, kZipNameUnits));
    EXPECT_EQ(a.attributes, b.attributes);
    EXPECT_EQ(a.lastAccessTime, b.lastAccessTime);
    EXPECT_EQ(a.creationTime, b.creationTime);
    EXPECT_EQ(a.lastWriteTime, b.lastWriteTime);
    EXPECT_EQ(a.compressedSize, b.compressedSize);
    EXPECT_EQ(a.uncompressedSize, b.uncompressedSize);
}

class EntryTest : public ScratchTest {
protected:
    // Opens an archive holding `member` and reads entry 0; returns GetEntry's result.
    int InfoOf(const ZipMember& member, ZipEntryInfo* info) {
        ZipArchive archive;
        archive.members.push_back(member);
        CLibZip zip;
        EXPECT_EQ(OpenArchive(zip, archive.Build()), kZipOk);
        return zip.GetEntry(0, info);
    }
};

// Index -1 is the count query: it fills in only the count, and any other index from the count
// upwards or below -1 is out of range.
TEST_F(EntryTest, CountQueryAndIndexRange) {
    ZipArchive archive;
    for (const char* name : {"MLO", "R8V1", "R8V2"}) archive.members.push_back(Stored(name, name));
    CLibZip zip;
    ASSERT_EQ(OpenArchive(zip, archive.Build()), kZipOk);

    // The name and two fields are filled with junk first, so the comparison with a default-built
    // info proves the query clears everything but the index.
    ZipEntryInfo count;
    std::fill(std::begin(count.name), std::end(count.name), u'x');
    count.lastWriteTime = count.compressedSize = 7;
    ASSERT_EQ(zip.GetEntry(-1, &count), kZipOk);
    ZipEntryInfo expected;
    expected.index = 3;
    ExpectSameInfo(count, expected);

    ZipEntryInfo info;
    EXPECT_EQ(zip.GetEntry(3, &info), kZipIndexOutOfRange);
    EXPECT_EQ(zip.GetEntry(-2, &info), kZipIndexOutOfRange);
    // For ExtractEntry even -1 is out of range; the count query belongs to GetEntry alone.
    EXPECT_EQ(zip.ExtractEntry(3, u"x"), kZipIndexOutOfRange);
    EXPECT_EQ(zip.ExtractEntry(-1, u"x"), kZipIndexOutOfRange);
}

TEST_F(EntryTest, AskingOutOfOrderGivesWhatAskingInOrderGives) {
    ZipArchive archive;
    for (int i = 0; i < 5; ++i) {
        ZipMember m = Deflated("file" + std::to_string(i), PatternBytes(100u + 50u * unsigned(i)));
        // Comments and central extras of different lengths make every central record a different
        // size, so a reader that stepped by a fixed size or kept a wrong offset would land in the
        // middle of a record.
        m.comment = std::string(size_t(i), '#');  // uneven central records
        m.centralExtra = std::string(size_t(3 * i), 'e');
        archive.members.push_back(m);
    }
    const std::string bytes = archive.Build();
    std::vector<ZipEntryInfo> inOrder(5);
    {
        CLibZip zip;
        ASSERT_EQ(OpenArchive(zip, bytes), kZipOk);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(zip.GetEntry(i, &inOrder[size_t(i)]), kZipOk);
    }
    CLibZip zip;
    ASSERT_EQ(OpenArchive(zip, bytes), kZipOk);
    // The order jumps backwards, repeats indexes and revisits the first and last ones; each answer
    // must match the in-order walk.
    for (const int i : {3, 1, 2, 4, 0, 0, 4}) {
        ZipEntryInfo info;
        ASSERT_EQ(zip.GetEntry(i, &info), kZipOk) << i;
        ExpectSameInfo(info, inOrder[size_t(i)]);
        EXPECT_EQ(Utf8(info.name), "file" + std::to_string(i));
    }
}

// Flag 0x800 is the zip general-purpose bit for UTF-8 names. Without it, or when the bytes are not
// valid UTF-8, the name is read as code page 437.
TEST_F(EntryTest, NamesConvertAndLeaveTheRestOfTheFieldZero) {
    const struct {
        std::string stored;
        uint16_t flags;
        std::u16string expected;
    } cases[] = {
        {"fw/Nand_R8V2", 0, u"fw/Nand_R8V2"},
        {"dir\\MLO", 0, u"dir\\MLO"},
        {"\xCE\xA9mega.bin", 0x800, u"\u03A9mega.bin"},               // UTF-8 flagged
        {"\x80t\xE9.bin", 0, u"\u00C7t\u0398.bin"},                   // code page 437
        {"\xCE\xA9mega.bin", 0, u"\u256C\u2310mega.bin"},            // not flagged: 437
        {"bad\xFF.bin", 0x800, u"bad\u00A0.bin"},                     // invalid UTF-8: 437
    };
    for (const auto& c : cases) {
        ZipMember m = Stored(c.stored, "data");
        m.flags = c.flags;
        ZipEntryInfo info;
        // The field is prefilled with '?' so that any unit not written after the converted name
        // shows up against the NUL-padded expectation.
        std::fill(std::begin(info.name), std::end(info.name), u'?');
        ASSERT_EQ(InfoOf(m, &info), kZipOk) << c.stored;
        std::u16string expected = c.expected;
        expected.resize(kZipNameUnits, u'\0');
        EXPECT_EQ(std::u16string(info.name, kZipNameUnits), expected) << c.stored;
    }
}

// A 258-byte name fits with its NUL at index 258; 259 bytes or more give kZipCorruptEntry for that
// entry alone, and later entries still read.
TEST_F(EntryTest, NamesOf259BytesOrMoreAreRefusedNotCut) {
    ZipArchive archive;
    archive.members.push_back(Stored(std::string(258, 'a'), "fits"));
    archive.members.push_back(Stored(std::string(259, 'b'), "too long"));
    archive.members.push_back(Stored(std::string(2000, 'c'), "far too long"));
    archive.members.push_back(Stored("after", "still there"));
    CLibZip zip;
    ASSERT_EQ(OpenArchive(zip, archive.Build()), kZipOk);
    ZipEntryInfo info;
    ASSERT_EQ(zip.GetEntry(0, &info), kZipOk);
    EXPECT_EQ(Utf8(info.name), std::string(258, 'a'));
    EXPECT_EQ(info.name[258], u'\0');
    EXPECT_EQ(zip.GetEntry(1, &info), kZipCorruptEntry);
    EXPECT_EQ(zip.GetEntry(2, &info), kZipCorruptEntry);
    EXPECT_EQ(zip.ExtractEntry(1, u"out"), kZipCorruptEntry);
    ASSERT_EQ(zip.GetEntry(3, &info), kZipOk);
    EXPECT_EQ(Utf8(info.name), "after");
}

// The low byte of the external attributes carries DOS bits (0x01 read-only, 0x02 hidden, 0x04
// system, 0x10 folder) and the high half a Unix mode. The expectations show read-only whenever the
// high half has no owner write bit, as for 0x20 and 0, and a Unix folder mode giving the directory
// attribute.
TEST_F(EntryTest, AttributesFromExternalAttributes) {
    using namespace zip;
    const struct {
        uint32_t external;
        uint32_t attributes;
    } cases[] = {
        {0x20, kAttrNormal | kAttrArchive | kAttrReadOnly},  // Windows tool: read-only
        {0x00000000, kAttrNormal | kAttrReadOnly},
        {kUnixMode0644, kAttrNormal},
        {0x81240000, kAttrNormal | kAttrReadOnly},  // mode 0444
        {kUnixMode0644 | 0x01, kAttrNormal | kAttrReadOnly},
        {kUnixMode0644 | 0x02, kAttrNormal | kAttrHidden},
        {kUnixMode0644 | 0x04, kAttrNormal | kAttrSystem},
        {0x41ED0000, kAttrNormal | kAttrDirectory},  // Unix folder 0755
        {0x10, kAttrNormal | kAttrDirectory | kAttrReadOnly},
    };
    for (const auto& c : cases) {
        ZipMember m = Stored("x", "");
        m.external = c.external;
        ZipEntryInfo info;
        ASSERT_EQ(InfoOf(m, &info), kZipOk);
        EXPECT_EQ(info.attributes, c.attributes) << std::hex << c.external;
    }
}

// Only a forward slash at the end marks a folder; a trailing backslash does not, and neither do
// folder-free attributes.
TEST_F(EntryTest, TrailingSlashMarksAFolderWhateverTheAttributes) {
    for (const uint32_t external : {0u, kUnixMode0644}) {
        ZipMember m = Stored("somedir/", "");
        m.external = external;
        ZipEntryInfo info;
        ASSERT_EQ(InfoOf(m, &info), kZipOk);
        EXPECT_NE(info.attributes & zip::kAttrDirectory, 0u) << external;
    }
    for (const char* name : {"somedir\\", "file"}) {
        ZipMember m = Stored(name, "");
        m.external = kUnixMode0644;
        ZipEntryInfo info;
        ASSERT_EQ(InfoOf(m, &info), kZipOk);
        EXPECT_EQ(info.attributes & zip::kAttrDirectory, 0u) << name;
    }
}

// The 0x5455 extended timestamp block is read only from the local extra field; flag bit 0 gives
// the write time, bit 1 the access time and bit 2 the creation time. Every time the block lacks
// falls back to the DOS field, creation included.
TEST_F(EntryTest, TimesFromDosFieldsAndExtendedTimestamps) {
    // The builder's default DOS date and time, taken as UTC with no time zone shift.
    const uint64_t dos = TicksOfUtc(2025, 1, 12, 13, 48, 58);  // kDosDateTime, taken as it stands
    const uint32_t write = 1700000000;
    const uint32_t access = 1700000100;
    const uint32_t create = 1600000000;
    const uint64_t writeTicks = TicksOfUnix(write);
    const uint64_t accessTicks = TicksOfUnix(access);
    const uint64_t createTicks = TicksOfUnix(create);
    // A block of another kind before the timestamp block, which the reader must step over by its
    // length.
    const std::string otherBlock = Le16(0x7875) + Le16(3) + "abc";
    const struct {
        const char* what;
        std::string localExtra;
        std::string centralExtra;
        uint64_t lastWrite, lastAccess, creation;
    } cases[] = {
        {"no extra field", "", "", dos, dos, dos},
        {"flags 3", UtBlock(3, {write, access}), "", writeTicks, accessTicks, dos},
        {"flags 7 after another block", otherBlock + UtBlock(7, {write, access, create}), "",
         writeTicks, accessTicks, createTicks},
        {"flags 4", UtBlock(4, {create}), "", dos, dos, createTicks},
        {"only in the central field", "", UtBlock(3, {write, access}), dos, dos, dos},
        // Flags announce more times than the block holds: the block's end is the limit.
        {"flags 3, one time", UtBlock(3, {write}) + Le16(0x1234) + Le16(0), "", writeTicks, dos, dos},
        // The block announces 9 bytes but the field ends after the first time.
        {"runs past the field", Le16(0x5455) + Le16(9) + "\x03" + Le32(write), "", writeTicks, dos,
         dos},
        {"header only", Le16(0x5455) + Le16(0), "", dos, dos, dos},
    };
    for (const auto& c : cases) {
        ZipMember m = Stored("x", "data");
        m.localExtra = c.localExtra;
        m.centralExtra = c.centralExtra;
        ZipEntryInfo info;
        ASSERT_EQ(InfoOf(m, &info), kZipOk) << c.what;
        EXPECT_EQ(info.lastWriteTime, c.lastWrite) << c.what;
        EXPECT_EQ(info.lastAccessTime, c.lastAccess) << c.what;
        EXPECT_EQ(info.creationTime, c.creation) << c.what;
    }
}

// Packs the DOS date and time fields: years since 1980 from bit 25, month from 21, day from 16,
// hour from 11, minute from 5, seconds halved in the low bits. Example: 2000-02-29 12:00:00 gives
// 677208064; odd seconds are lost.
uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<uint32_t>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 |
                                 minute << 5 | second / 2);
}

// A date that no calendar has gives zero ticks for both the write and the creation time instead of
// a shifted date.
TEST_F(EntryTest, ImpossibleDosDateGivesNoTime) {
    const struct {
        const char* what;
        uint32_t dosDateTime;
        uint64_t expected;
    } cases[] = {
        {"month 0, day 0", 0, 0},
        {"2100-02-29: divisible by 100, no leap year", DosDateTime(2100, 2, 29, 12, 0, 0), 0},
        {"2000-02-29: divisible by 400, a leap year", DosDateTime(2000, 2, 29, 12, 0, 0),
         TicksOfUtc(2000, 2, 29, 12, 0, 0)},
    };
    for (const auto& c : cases) {
        ZipMember m = Stored("x", "data");
        m.dosDateTime = c.dosDateTime;
        ZipEntryInfo info;
        ASSERT_EQ(InfoOf(m, &info), kZipOk) << c.what;
        EXPECT_EQ(info.lastWriteTime, c.expected) << c.what;
        EXPECT_EQ(info.creationTime, c.expected) << c.what;
    }
}

// With a data descriptor the sizes are taken from the central directory record.
TEST_F(EntryTest, SizesComeFromTheCentralDirectory) {
    ZipMember m = Deflated("x", PatternBytes(10000));
    m.dataDescriptor = true;
    ZipEntryInfo info;
    ASSERT_EQ(InfoOf(m, &info), kZipOk);
    EXPECT_EQ(info.uncompressedSize, 10000u);
    EXPECT_EQ(info.compressedSize, RawDeflate(PatternBytes(10000)).size());
}

// Each change is checked through GetEntry and again through ExtractEntry on a fresh archive; the
// file must exist only when the result is kZipOk.
TEST_F(EntryTest, LocalHeaderMustAgreeWithTheCentralDirectory) {
    const struct {
        const char* what;
        std::function<void(ZipMember&)> change;
        int result;
    } cases[] = {
        {"agreeing", [](ZipMember&) {}, kZipOk},
        {"signature", [](ZipMember& m) { m.localSignature = 0x04034B51; }, kZipCorruptEntry},
        {"method", [](ZipMember& m) { m.localMethod = 0; }, kZipCorruptEntry},
        {"method 12 on both sides", [](ZipMember& m) { m.method = 12; }, kZipCorruptEntry},
        {"crc-32", [](ZipMember& m) { m.localCrc = 1; }, kZipCorruptEntry},
        {"compressed size", [](ZipMember& m) { m.localCompressedSize = 3; }, kZipCorruptEntry},
        {"uncompressed size", [](ZipMember& m) { m.centralUncompressedSize = 9; }, kZipCorruptEntry},
        {"name length", [](ZipMember& m) { m.localName = "MLO.bak"; }, kZipCorruptEntry},
        {"name bytes", [](ZipMember& m) { m.localName = "../"; }, kZipCorruptEntry},
        {"deferred to a data descriptor", [](ZipMember& m) { m.dataDescriptor = true; }, kZipOk},
        {"descriptor with a local crc-32",
         [](ZipMember& m) {
             // With a data descriptor the local crc-32 is not compared, so a differing value is
             // accepted.
             m.dataDescriptor = true;
             m.localCrc = 5;
         },
         kZipOk},
        {"local extra field past the end of the file",
         [](ZipMember& m) { m.localExtraLength = 0xFFFF; }, kZipBadLocalExtra},
    };
    for (const auto& c : cases) {
        ZipMember m = Deflated("MLO", PatternBytes(3000));
        c.change(m);
        ZipEntryInfo info;
        EXPECT_EQ(InfoOf(m, &info), c.result) << c.what;
        ZipArchive archive;
        archive.members.push_back(m);
        CLibZip zip;
        ASSERT_EQ(OpenArchive(zip, archive.Build()), kZipOk);
        EXPECT_EQ(zip.ExtractEntry(0, u"MLO"), c.result) << c.what;
        EXPECT_EQ(std::filesystem::exists(m_dir / "MLO"), c.result == kZipOk) << c.what;
        // Removed after each case so that the next case starts with no file at that name.
        std::filesystem::remove(m_dir / "MLO");
    }
}

// A bad central signature on entry 1 fails that entry and every later one, while entry 0 still
// reads.
TEST_F(EntryTest, UnreadableCentralHeaderStopsTheWalkThere) {
    ZipArchive archive;
    for (const char* name : {"a", "b", "c"}) archive.members.push_back(Stored(name, name));
    // One more than the central header signature 0x02014B50.
    archive.members[1].centralSignature = 0x02014B51;
    CLibZip zip;
    ASSERT_EQ(OpenArchive(zip, archive.Build()), kZipOk);
    ZipEntryInfo info;
    EXPECT_EQ(zip.GetEntry(2, &info), kZipCorruptEntry);
    EXPECT_EQ(zip.GetEntry(1, &info), kZipCorruptEntry);
    EXPECT_EQ(zip.ExtractEntry(2, u"c"), kZipCorruptEntry);
    ASSERT_EQ(zip.GetEntry(0, &info), kZipOk);
    EXPECT_EQ(Utf8(info.name), "a");
    // Reading entry 0 in between does not let the walk get past the bad record.
    EXPECT_EQ(zip.GetEntry(2, &info), kZipCorruptEntry);
}

// Opening does not check the first central header; the failure shows only when that entry is asked
// for.
TEST_F(EntryTest, UnreadableFirstHeaderStillOpens) {
    ZipArchive archive;
    archive.members.push_back(Stored("a", "a"));
    archive.members[0].centralSignature = 0;
    CLibZip zip;
    ASSERT_EQ(OpenArchive(zip, archive.Build()), kZipOk);
    ZipEntryInfo info;
    EXPECT_EQ(zip.GetEntry(0, &info), kZipCorruptEntry);
}

// The end record claims 40000 entries while one is stored: the open and the count accept it, and
// each index past the real records fails on its own, whatever the order asked.
TEST_F(EntryTest, EntryCountBeyondTheDirectoryFailsThoseEntries) {
    ZipArchive archive;
    archive.members.push_back(Stored("a", "a"));
    archive.end.entriesOnDisk = archive.end.entriesTotal = 40000;
    CLibZip zip;
    ASSERT_EQ(OpenArchive(zip, archive.Build()), kZipOk);
    ZipEntryInfo info;
    EXPECT_EQ(zip.GetEntry(0, &info), kZipOk);
    EXPECT_EQ(zip.GetEntry(39999, &info), kZipCorruptEntry);
    EXPECT_EQ(zip.GetEntry(1, &info), kZipCorruptEntry);
}

}  // namespace
}  // namespace tessaly::test
