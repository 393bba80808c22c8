// Extraction: data copied or inflated and checked, folders created only where they belong,
// destinations refused where they would lead elsewhere, attributes and times applied.
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <functional>
#include <thread>

#include "folder_link.h"
#include "platform/folder_walk.h"
#include "zip_builder.h"
#include "zip_test_support.h"

namespace tessaly::test {
namespace {

class ExtractTest : public ScratchTest {
protected:
    // Closed before its folder goes: on Windows an open file's folder cannot be removed.
    void TearDown() override {
        m_zip.Close();
        ScratchTest::TearDown();
    }

    // Opens an archive of the given members in `m_zip`.
    void OpenMembers(const std::vector<ZipMember>& members, const std::string& prefix = "") {
        ZipArchive archive;
        archive.prefix = prefix;
        archive.members = members;
        ASSERT_EQ(OpenArchive(m_zip, archive.Build()), kZipOk);
    }

    // What appeared in the scratch folder since `before`.
    std::set<std::string> NewSince(const std::set<std::string>& before) const {
        std::set<std::string> added;
        for (const std::string& p : ListTree(m_dir)) {
            if (!before.count(p)) added.insert(p);
        }
        return added;
    }

    CLibZip m_zip;
};

TEST_F(ExtractTest, StoredAndDeflatedEntriesComeOutByteForByte) {
    const std::string big = PatternBytes(100000);  // several 16 KiB chunks on both sides
    ZipMember descriptorDeflated = Deflated("dd-deflated", big);
    descriptorDeflated.dataDescriptor = true;
    ZipMember descriptorStored = Stored("dd-stored", "stored behind a descriptor");
    descriptorStored.dataDescriptor = true;
    ZipMember incompressible = Deflated("noise", std::string(40000, '\0'));
    for (size_t i = 0; i < incompressible.data.size(); ++i) {
        incompressible.data[i] = static_cast<char>((i * 7919u) >> 3);
    }
    const std::vector<ZipMember> members = {
        Stored("stored", "plain bytes\r\n\0 and more"), Deflated("deflated", big),
        Stored("empty-stored", ""),  Deflated("empty-deflated", ""),
        descriptorDeflated,          descriptorStored,
        Stored("big-stored", big),   incompressible,
    };
    OpenMembers(members);
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(m_zip.ExtractEntry(static_cast<int>(i), U16(members[i].name)), kZipOk)
            << members[i].name;
        EXPECT_EQ(ReadBytes(m_dir / members[i].name), members[i].data) << members[i].name;
    }
}

TEST_F(ExtractTest, ArchiveBehindOtherDataExtractsWithItsTimes) {
    const uint32_t write = 1500000000;
    const uint32_t access = 1500000600;
    std::vector<ZipMember> members = {Stored("MLO", PatternBytes(3000, 2)),
                                      Deflated("R8V1", PatternBytes(70000, 3))};
    for (ZipMember& m : members) m.localExtra = UtBlock(3, {write, access});
    OpenMembers(members, PatternBytes(1000, 9));
    for (size_t i = 0; i < members.size(); ++i) {
        ASSERT_EQ(m_zip.ExtractEntry(static_cast<int>(i), U16(members[i].name)), kZipOk);
        struct stat st {};  // before reading it, which may move the access time
        ASSERT_EQ(stat((m_dir / members[i].name).string().c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, write);
        EXPECT_EQ(st.st_atime, access);
        EXPECT_EQ(ReadBytes(m_dir / members[i].name), members[i].data);
    }
}

TEST_F(ExtractTest, DosTimeIsSetAsItStands) {
    OpenMembers({Stored("MLO", "x")});
    ASSERT_EQ(m_zip.ExtractEntry(0, u"MLO"), kZipOk);
    struct stat st {};
    ASSERT_EQ(stat((m_dir / "MLO").string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1736689738);  // 2025-01-12 13:48:58 read as UTC
    EXPECT_EQ(st.st_atime, 1736689738);
}

TEST_F(ExtractTest, DirectoryEntryCreatesItsFoldersBeneathTheBaseFolder) {
    ZipMember folder = Stored("a/b/", "");
    folder.external = 0x41ED0010;
    OpenMembers({folder});
    // The base folder is the current folder at Open, whatever it is later.
    std::filesystem::create_directory(m_dir / "elsewhere");
    std::filesystem::current_path(m_dir / "elsewhere");
    const auto before = ListTree(m_dir);
    EXPECT_EQ(m_zip.ExtractEntry(0, u"ignored/x.bin"), kZipOk);
    EXPECT_EQ(NewSince(before), (std::set<std::string>{"a", "a/b"}));
    EXPECT_EQ(m_zip.ExtractEntry(0, u"ignored/x.bin"), kZipOk) << "existing folders are fine";
}

TEST_F(ExtractTest, DirectoryEntriesThatLeadOutsideAreRefused) {
    std::vector<ZipMember> members;
    for (const char* name :
         {"../evil/", "a/../../evil/", "..\\evil\\", "\\evil\\", "C:/evil/", "a/.."}) {
        ZipMember m = Stored(name, "");
        m.external = 0x10;
        members.push_back(m);
    }
    // An absolute name, within the scratch folder so that a regression cannot reach the system's.
    ZipMember absolute = Stored((m_dir / "evil").string() + "/", "");
    absolute.external = 0x10;
    members.push_back(absolute);
    std::filesystem::create_directory(m_dir / "base");
    std::filesystem::current_path(m_dir / "base");
    OpenMembers(members);
    const auto before = ListTree(m_dir);
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(m_zip.ExtractEntry(static_cast<int>(i), u"x"), kZipCannotCreateFile)
            << members[i].name;
    }
    EXPECT_EQ(NewSince(before), std::set<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(m_dir / "evil"));
}

TEST_F(ExtractTest, DestinationsAndTheFoldersTheyGet) {
    std::filesystem::create_directories(m_dir / "base" / "abs");
    const std::string base = (m_dir / "base").string();
    const struct {
        std::string dest;
        int result;
        std::set<std::string> created;  // relative to the scratch folder
    } cases[] = {
        {"x.bin", kZipOk, {"base/x.bin"}},
        {"sub/x.bin", kZipOk, {"base/sub", "base/sub/x.bin"}},
        {"sub2\\deeper\\x.bin", kZipOk, {"base/sub2", "base/sub2/deeper", "base/sub2/deeper/x.bin"}},
        {base + "/abs/x.bin", kZipOk, {"base/abs/x.bin"}},
        {base + "/missing/x.bin", kZipCannotCreateFile, {}},  // no folders for absolute paths
        {"D:\\none\\x.bin", kZipCannotCreateFile, {}},
        {"../up/x.bin", kZipCannotCreateFile, {}},
        {"a/../x.bin", kZipCannotCreateFile, {}},
        {"..\\up\\x.bin", kZipCannotCreateFile, {}},
        {base + "/abs/../../x.bin", kZipCannotCreateFile, {}},
        {"", kZipCannotCreateFile, {}},
        {"sub3/", kZipCannotCreateFile, {"base/sub3"}},  // a folder, not a file
    };
    std::filesystem::current_path(m_dir / "base");
    OpenMembers({Deflated("R8V2", PatternBytes(20000))});
    for (const auto& c : cases) {
        const auto before = ListTree(m_dir);
        EXPECT_EQ(m_zip.ExtractEntry(0, U16(c.dest)), c.result) << c.dest;
        EXPECT_EQ(NewSince(before), c.created) << c.dest;
    }
    EXPECT_EQ(ReadBytes(m_dir / "base/sub2/deeper/x.bin"), PatternBytes(20000));
}

// Names beyond ASCII in the archive's path, the stored names and the destinations, relative
// and absolute: UTF-8 in our code, they reach the disk as they were given.
TEST_F(ExtractTest, NamesBeyondAsciiArriveIntact) {
    const std::string user = "Zo\xC3\xAB";                    // Zoë
    const std::string data = "\xE6\x95\xB0\xE6\x8D\xAE";  // 数据
    std::filesystem::create_directories(PathOf(Utf8Of(m_dir) + "/" + user + "/" + data));
    std::filesystem::current_path(PathOf(Utf8Of(m_dir) + "/" + user));
    ZipMember firmware = Stored("\xE5\x9B\xBA\xE4\xBB\xB6.bin", "firmware");  // 固件.bin
    firmware.flags = 0x0800;  // the name is UTF-8
    ZipArchive archive;
    archive.members = {firmware, Stored("MLO", "boot loader")};
    WriteBytes(PathOf(Utf8Of(m_dir) + "/" + user + "/" + data + "/\xE5\x8C\x85.zip"), archive.Build());  // 包.zip
    ASSERT_EQ(m_zip.Open(U16(Utf8Of(m_dir) + "/" + user + "/" + data + "/\xE5\x8C\x85.zip")), kZipOk);
    ZipEntryInfo info;
    ASSERT_EQ(m_zip.GetEntry(0, &info), kZipOk);
    const std::string stored = Utf8(info.name);
    EXPECT_EQ(stored, firmware.name);
    const std::string absolute = Utf8Of(m_dir) + "/" + user + "/" + data + "/" + stored;
    EXPECT_EQ(m_zip.ExtractEntry(0, U16(data + "/" + stored + ".copy")), kZipOk);
    EXPECT_EQ(m_zip.ExtractEntry(0, U16(absolute)), kZipOk);
    EXPECT_EQ(m_zip.ExtractEntry(1, U16("\xC3\xA9t\xC3\xA9/MLO")), kZipOk);  // été/MLO, its folder made
    EXPECT_EQ(ReadBytes(PathOf(absolute)), "firmware");
    EXPECT_EQ(ReadBytes(PathOf(absolute + ".copy")), "firmware");
    EXPECT_EQ(ReadBytes(PathOf(Utf8Of(m_dir) + "/" + user + "/\xC3\xA9t\xC3\xA9/MLO")), "boot loader");
}

TEST_F(ExtractTest, OverlongPathsAreRefusedNotCut) {
    // Absolute: 259 units is the longest path accepted.
    const std::string folder = m_dir.string() + "/";
    const std::string fits = folder + std::string(259 - folder.size(), 'f');
    const std::string tooLong = folder + std::string(260 - folder.size(), 'g');
    // Relative: the base folder counts too.
    const std::string relative = "r/" + std::string(260 - folder.size() - 2, 'r');
    ZipMember deepFolder = Stored(std::string(259 - folder.size(), 'd') + "/", "");
    deepFolder.external = 0x10;
    OpenMembers({Stored("MLO", "fw"), deepFolder});
    const auto before = ListTree(m_dir);
    EXPECT_EQ(m_zip.ExtractEntry(0, U16(tooLong)), kZipCannotCreateFile);
    EXPECT_EQ(m_zip.ExtractEntry(0, U16(relative)), kZipCannotCreateFile);
    EXPECT_EQ(m_zip.ExtractEntry(1, u"x"), kZipCannotCreateFile);
    EXPECT_EQ(NewSince(before), std::set<std::string>{});
    EXPECT_EQ(m_zip.ExtractEntry(0, U16(fits)), kZipOk);
    EXPECT_EQ(ReadBytes(fits), "fw");
}

TEST_F(ExtractTest, ReadOnlyAttributeLeavesNoWriteBits) {
    ZipMember windows = Stored("windows", "w");
    windows.external = 0x20;
    ZipMember unix = Stored("unix", "u");
    unix.external = kUnixMode0644;
    OpenMembers({windows, unix});
    ASSERT_EQ(m_zip.ExtractEntry(0, u"windows"), kZipOk);
    ASSERT_EQ(m_zip.ExtractEntry(1, u"unix"), kZipOk);
    EXPECT_EQ(ModeOf(m_dir / "windows") & 0222, 0u);
#ifdef _WIN32
    EXPECT_NE(ModeOf(m_dir / "unix") & 0222, 0u);  // no read-only attribute
#else
    EXPECT_EQ(ModeOf(m_dir / "unix"), 0644u);
#endif
}

#ifndef _WIN32

TEST_F(ExtractTest, TheUsersUmaskApplies) {
    ZipMember readOnly = Stored("read-only", "r");
    readOnly.external = 0x21;
    OpenMembers({Stored("plain", "p"), readOnly});
    const mode_t old = umask(077);
    const int plain = m_zip.ExtractEntry(0, u"plain");
    const int ro = m_zip.ExtractEntry(1, u"read-only");
    umask(old);
    ASSERT_EQ(plain, kZipOk);
    ASSERT_EQ(ro, kZipOk);
    EXPECT_EQ(ModeOf(m_dir / "plain"), 0600u);
    EXPECT_EQ(ModeOf(m_dir / "read-only"), 0400u);
    EXPECT_EQ(ReadBytes(m_dir / "read-only"), "r");
}
#endif

TEST_F(ExtractTest, ExistingFilesAreReplacedUnlessReadOnly) {
    ZipMember readOnly = Stored("readme.txt", "new");
    readOnly.external = 0x20;
    OpenMembers({readOnly, Stored("R8V2", "new")});
    WriteBytes(m_dir / "R8V2", "an older and longer file");
    ASSERT_EQ(m_zip.ExtractEntry(1, u"R8V2"), kZipOk);
    EXPECT_EQ(ReadBytes(m_dir / "R8V2"), "new");

    ASSERT_EQ(m_zip.ExtractEntry(0, u"readme.txt"), kZipOk);
    ASSERT_EQ(ModeOf(m_dir / "readme.txt") & 0222, 0u);
    // Refused even for root, who could write it anyway.
    EXPECT_EQ(m_zip.ExtractEntry(0, u"readme.txt"), kZipCannotCreateFile);
    EXPECT_EQ(ReadBytes(m_dir / "readme.txt"), "new");
}

TEST_F(ExtractTest, LinkAtTheDestinationIsNotFollowed) {
    WriteBytes(m_dir / "target", "untouched");
    std::error_code ec;
    std::filesystem::create_symlink(m_dir / "target", m_dir / "MLO", ec);
    if (ec) GTEST_SKIP() << "no symbolic link can be made here: " << ec.message();
    OpenMembers({Stored("MLO", "fw")});
    EXPECT_EQ(m_zip.ExtractEntry(0, u"MLO"), kZipCannotCreateFile);
    EXPECT_EQ(ReadBytes(m_dir / "target"), "untouched");
}

// A symlink (on Windows a junction) anywhere below the base folder, or below the caller's folder
// of an absolute destination, would lead the write elsewhere: refused, and nothing is written on
// either side.
TEST_F(ExtractTest, LinksOnTheWayAreNotFollowed) {
    std::filesystem::create_directories(m_dir / "base" / "real");
    std::filesystem::create_directory(m_dir / "outside");
    if (!MakeFolderLink(m_dir / "outside", m_dir / "base" / "dir") ||
        !MakeFolderLink(m_dir / "outside", m_dir / "base" / "real" / "dir")) {
        GTEST_SKIP() << "this system refuses to make a link to a folder (Wine cannot make junctions)";
    }
    const std::string base = (m_dir / "base").string();
    const struct {
        std::string entry;  // a trailing slash makes a directory entry
        std::string dest;
    } cases[] = {
        {"dir/x", "dir/x"},
        {"dir/x", base + "/dir/x"},
        {"real/dir/x", "real/dir/x"},
        {"real/dir/x", base + "/real/dir/x"},
        {"x", "dir/new/x"},
        {"dir/", "unused"},
        {"dir/sub/", "unused"},
        {"real/dir/sub/deeper/", "unused"},
    };
    std::vector<ZipMember> members;
    for (const auto& c : cases) {
        ZipMember m = Stored(c.entry, c.entry.back() == '/' ? "" : "planted");
        if (c.entry.back() == '/') m.external = 0x41ED0010;
        members.push_back(m);
    }
    std::filesystem::current_path(m_dir / "base");
    OpenMembers(members);
    const auto before = ListTree(m_dir);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(m_zip.ExtractEntry(static_cast<int>(i), U16(cases[i].dest)), kZipCannotCreateFile)
            << cases[i].entry << " to " << cases[i].dest;
        EXPECT_EQ(NewSince(before), std::set<std::string>{}) << cases[i].entry;
        EXPECT_EQ(ListTree(m_dir / "outside"), std::set<std::string>{}) << cases[i].entry;
    }
}

#ifdef _WIN32
// A device name is a device in every folder: refused before it is opened for writing.
TEST_F(ExtractTest, DevicesAtTheDestinationAreRefused) {
    OpenMembers({Deflated("R8V1", PatternBytes(3000))});
    const auto before = ListTree(m_dir);
    for (const char* dest : {"NUL", "CON", "sub/NUL"}) {
        EXPECT_EQ(m_zip.ExtractEntry(0, U16(dest)), kZipCannotCreateFile) << dest;
    }
    EXPECT_EQ(NewSince(before), (std::set<std::string>{"sub"}));
}

// A name with a colon would write into a stream of another file.
TEST_F(ExtractTest, StreamNamesAreRefused) {
    WriteBytes(m_dir / "MLO", "untouched");
    OpenMembers({Stored("R8V1", "planted")});
    for (const char* dest : {"MLO:hidden", "sub:x/R8V1"}) {
        EXPECT_EQ(m_zip.ExtractEntry(0, U16(dest)), kZipCannotCreateFile) << dest;
    }
    EXPECT_EQ(ReadBytes(m_dir / "MLO"), "untouched");
}
#else
// Runs `extract` in a child process, so that an extraction that blocks or dies of a signal is
// reported as such instead of hanging or ending the test program. Returns what happened.
std::string OutcomeInChild(const std::function<int()>& extract) {
    const pid_t child = fork();
    if (child == 0) _exit(extract() == kZipCannotCreateFile ? 0 : 1);
    if (child < 0) return "fork failed";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return "blocked";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return WEXITSTATUS(status) == 0 ? "refused" : "not refused";
}

// Only a regular file or nothing may stand at the destination: anything else is refused before
// it is opened, so a pipe can neither block the extraction nor end it with SIGPIPE.
TEST_F(ExtractTest, SpecialFilesAtTheDestinationAreRefusedAtOnce) {
    ASSERT_EQ(mkfifo((m_dir / "fifo-read").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((m_dir / "fifo-alone").c_str(), 0644), 0);
    // A reader that never reads: more than a pipe holds would block the writer for ever.
    const int reader = open((m_dir / "fifo-read").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (m_dir / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(sock, 1), 0);

    std::vector<std::string> destinations{"fifo-read", "fifo-alone", "socket", (m_dir / "fifo-read").string()};
    // A device node of our own (the null device's numbers): only root may make one, and a
    // regression then replaces this node, never the system's.
    const bool haveDevice =
        geteuid() == 0 && mknod((m_dir / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (haveDevice) {
        ASSERT_TRUE(std::filesystem::is_character_file(m_dir / "device"));
        destinations.push_back("device");
        destinations.push_back((m_dir / "device").string());
    }

    OpenMembers({Deflated("R8V1", PatternBytes(300000))});
    for (const std::string& dest : destinations) {
        EXPECT_EQ(OutcomeInChild([&] { return m_zip.ExtractEntry(0, U16(dest)); }), "refused")
            << dest;
    }
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << "something was written into the pipe";
    close(reader);
    close(sock);
    EXPECT_TRUE(std::filesystem::is_fifo(m_dir / "fifo-read"));
    EXPECT_TRUE(std::filesystem::is_fifo(m_dir / "fifo-alone"));
    EXPECT_TRUE(std::filesystem::is_socket(m_dir / "socket"));
    if (haveDevice) {
        EXPECT_TRUE(std::filesystem::is_character_file(m_dir / "device"));
    } else {
        GTEST_SKIP() << "the character device case needs root (mknod)";
    }
}

#endif

// Replacing a file removes its name and creates a new file, so data shared with another name
// (a hard link planted in the folder) is never written through.
TEST_F(ExtractTest, HardLinkedDestinationKeepsTheOtherNamesData) {
    std::filesystem::create_directory(m_dir / "outside");
    WriteBytes(m_dir / "outside" / "keep", "not yours to change");
    std::filesystem::create_hard_link(m_dir / "outside" / "keep", m_dir / "MLO");
    OpenMembers({Stored("MLO", "boot loader")});
    ASSERT_EQ(m_zip.ExtractEntry(0, u"MLO"), kZipOk);
    EXPECT_EQ(ReadBytes(m_dir / "MLO"), "boot loader");
    EXPECT_EQ(ReadBytes(m_dir / "outside" / "keep"), "not yours to change");
}

// Whatever appears at the name after it was checked (another process racing the extraction) is
// refused, not opened and written through.
TEST_F(ExtractTest, FilePlantedAfterTheCheckIsNotWrittenThrough) {
    struct Planter {
        static void Plant(const platform::Folder& folder, const std::string& name) {
            ASSERT_TRUE(platform::PlantFile(folder, name, "planted")) << name;
        }
        ~Planter() { platform::SetBetweenCheckAndCreate(nullptr); }
    } planter;
    platform::SetBetweenCheckAndCreate(&Planter::Plant);
    OpenMembers({Stored("MLO", "boot loader")});
    for (const char* dest : {"MLO", "R8V1"}) {  // a new name, and one replacing an older file
        if (std::string(dest) == "R8V1") WriteBytes(m_dir / dest, "older");
        EXPECT_EQ(m_zip.ExtractEntry(0, U16(dest)), kZipCannotCreateFile) << dest;
        EXPECT_EQ(ReadBytes(m_dir / dest), "planted") << dest;
    }
}

#ifndef _WIN32
// Folders made on the way are for everyone to enter, as mkdir makes them: the user's umask
// alone takes bits away.
TEST_F(ExtractTest, FoldersMadeOnTheWayAreOpenToAllUnderUmask022) {
    ZipMember folder = Stored("d/e/", "");
    folder.external = 0x10;
    OpenMembers({folder, Stored("MLO", "fw")});
    const mode_t old = umask(022);
    const int made = m_zip.ExtractEntry(0, u"unused");
    const int file = m_zip.ExtractEntry(1, u"f/g/MLO");
    umask(old);
    ASSERT_EQ(made, kZipOk);
    ASSERT_EQ(file, kZipOk);
    for (const char* path : {"d", "d/e", "f", "f/g"}) EXPECT_EQ(ModeOf(m_dir / path), 0755u) << path;
}
#endif

// The archive being read is never the destination, under any of its names: it stays whole and
// readable, and so does the customer's copy of it.
TEST_F(ExtractTest, TheArchiveItselfIsNeverTheDestination) {
    ZipArchive archive;
    archive.members = {Deflated("R8V1", PatternBytes(50000)), Stored("MLO", "boot loader")};
    const std::string bytes = archive.Build();
    ASSERT_EQ(OpenArchive(m_zip, bytes, "package.zip"), kZipOk);
    std::filesystem::create_hard_link(m_dir / "package.zip", m_dir / "alias.zip");
    for (const std::string& dest :
         std::vector<std::string>{"package.zip", (m_dir / "package.zip").string(), "alias.zip"}) {
        EXPECT_EQ(m_zip.ExtractEntry(0, U16(dest)), kZipCannotCreateFile) << dest;
        EXPECT_TRUE(ReadBytes(m_dir / "package.zip") == bytes) << dest << ": the archive changed";
    }
    ASSERT_EQ(m_zip.ExtractEntry(1, u"MLO"), kZipOk);
    EXPECT_EQ(ReadBytes(m_dir / "MLO"), "boot loader");
}

TEST_F(ExtractTest, DamagedDataIsAReadFailure) {
    const std::string data = PatternBytes(50000, 4);
    const std::string deflated = RawDeflate(data);
    const struct {
        const char* what;
        std::function<void(ZipMember&)> damage;
    } cases[] = {
        {"invalid deflate block type",
         [&](ZipMember& m) {
             m.payload = deflated;
             (*m.payload)[0] = static_cast<char>((*m.payload)[0] | 0x06);
         }},
        {"deflate bytes altered mid-stream",
         [&](ZipMember& m) {
             m.payload = deflated;
             for (size_t i = 2000; i < 2008; ++i) (*m.payload)[i] = static_cast<char>(~(*m.payload)[i]);
         }},
        {"deflate stream cut short", [&](ZipMember& m) { m.payload = deflated.substr(0, 1000); }},
        {"wrong crc-32",
         [&](ZipMember& m) {
             m.centralCrc = m.localCrc = 0x12345678;
         }},
        // The deflate stream ends before the declared size, and the crc-32 is that of the data
        // that is there: only the size gives it away.
        {"declared size larger than the data",
         [&](ZipMember& m) {
             m.data += "tail";  // the sizes describe data + "tail"
             m.payload = deflated;
             m.centralCrc = m.localCrc = Crc32(data);
         }},
        {"stored data shorter than declared",
         [&](ZipMember& m) {
             m.method = 0;
             m.payload = data.substr(0, 100);
             m.centralCompressedSize = 100;
             m.centralCrc = m.localCrc = Crc32(data.substr(0, 100));
         }},
    };
    for (const auto& c : cases) {
        ZipMember m = Deflated("R8V3", data);
        c.damage(m);
        ZipArchive archive;
        archive.members.push_back(m);
        CLibZip zip;
        ASSERT_EQ(OpenArchive(zip, archive.Build()), kZipOk) << c.what;
        ZipEntryInfo info;
        const int info_result = zip.GetEntry(0, &info);
        if (info_result != kZipOk) {
            ADD_FAILURE() << c.what << ": the headers should agree, got " << info_result;
            continue;
        }
        EXPECT_EQ(zip.ExtractEntry(0, u"R8V3"), kZipReadWriteFailed) << c.what;
    }
}

TEST_F(ExtractTest, CompressedSizePastTheEndOfTheFileIsAReadFailure) {
    ZipMember m = Deflated("R8V4", PatternBytes(30000));
    m.payload = RawDeflate(m.data);
    m.centralCompressedSize = m.localCompressedSize = static_cast<uint32_t>(m.payload->size() + 100000);
    OpenMembers({m});
    EXPECT_EQ(m_zip.ExtractEntry(0, u"R8V4"), kZipReadWriteFailed);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "R8V4")) << "the partly written file stays";
}

#ifndef _WIN32
TEST_F(ExtractTest, FailedWriteIsAWriteFailure) {
    OpenMembers({Deflated("R8V1", PatternBytes(40000))});
    // A file size limit fails the write part way, as a full disk would (a device such as
    // /dev/full is refused as a destination before anything is written).
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const rlimit small{20000, previous.rlim_max};
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = m_zip.ExtractEntry(0, u"R8V1");
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, kZipReadWriteFailed);
}
#endif

TEST_F(ExtractTest, UnsupportedMethodCreatesNothing) {
    ZipMember m = Stored("R8V1", "bzip2 bytes");
    m.method = 12;
    OpenMembers({m});
    EXPECT_EQ(m_zip.ExtractEntry(0, u"R8V1"), kZipCorruptEntry);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "R8V1"));
}

}  // namespace
}  // namespace tessaly::test
