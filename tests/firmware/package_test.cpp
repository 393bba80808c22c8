// Firmware packages: what is staged where, what is refused, and the dispatch that tells a
// package from plain files. Archives are built byte by byte; the staging folder lives under a
// scratch TMPDIR and the current folder is another scratch folder, so a stray write shows.
#include <gtest/gtest.h>

#include <sys/stat.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/environment.h"
#include "firmware/firmware_package.h"
#include "firmware/firmware_texts.h"
#include "folder_link.h"
#include "platform/folder_lock.h"
#include "scratch_folder.h"
#include "upload_support.h"
#include "virtual_usb.h"
#include "zip_builder.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::Deflated;
using test::Stored;
using test::ZipArchive;
using test::ZipMember;
using testing::AttachedSplicer;
using testing::RecordingCanvas;
using testing::RecordingHost;
using testing::RunFilesAsPage;
using testing::TestRun;
using testing::ScratchFolder;

// The variable the staging folder follows, and the separator it is named with: TMPDIR and '/'
// on Linux, TMP (GetTempPathW's first) and '\' on Windows.
#ifdef _WIN32
constexpr const char* kTempVariable = "TMP";
constexpr const char* kSeparator = "\\";
#else
constexpr const char* kTempVariable = "TMPDIR";
constexpr const char* kSeparator = "/";
#endif

// Sets or, given null, removes an environment variable.
void SetEnvironment(const char* name, const char* value) {
    if (value != nullptr) platform::SetEnvironment(name, value);
    else platform::UnsetEnvironment(name);
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every path beneath `root`, relative to it; links are listed, not followed.
std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        out.push_back(fs::relative(it->path(), root).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What the staging folder holds besides its lock file, which stays there between runs.
std::vector<std::string> Staged(const std::string& staging) {
    std::vector<std::string> tree = Tree(staging);
    std::erase(tree, kStagingLockName);
    return tree;
}

class PackageTest : public ::testing::Test {
protected:
    ScratchFolder tmp;    // $TMPDIR
    ScratchFolder cwd;    // the current folder, where a careless reader would create folders
    ScratchFolder files;  // where packages are written
    std::string staging;
    std::string previousTmp;
    std::optional<std::string> previousRuntime;
    fs::path previousCwd;

    void SetUp() override {
        if (const char* t = std::getenv(kTempVariable)) previousTmp = t;
        if (const char* r = std::getenv("XDG_RUNTIME_DIR")) previousRuntime = r;
        SetEnvironment(kTempVariable, tmp.Utf8().c_str());
        previousCwd = fs::current_path();
        fs::current_path(cwd.Path());
        staging = tmp.Utf8() + kSeparator + "RUD8A" + kSeparator;
    }
    void TearDown() override {
        fs::current_path(previousCwd);
        SetEnvironment(kTempVariable, previousTmp.empty() ? nullptr : previousTmp.c_str());
        SetEnvironment("XDG_RUNTIME_DIR", previousRuntime ? previousRuntime->c_str() : nullptr);
    }

    std::string WritePackage(const ZipArchive& archive, const std::string& name = "fw.zip") {
        const std::string bytes = archive.Build();
        return files.Write(name, testing::Bytes(bytes.begin(), bytes.end()));
    }

    PrepareResult Prepare(const std::string& packagePath, const StageOptions& options = {}) {
        OpenedPaths opened = OpenPackage({packagePath});
        EXPECT_EQ(opened.kind, PathsAre::Package) << "the package does not open";
        if (!opened.zip) return {};
        return PreparePackage(std::move(opened.zip), options);
    }
};

#ifdef _WIN32
// The staging folder is in the user's temporary folder, as GetTempPathW names it.
TEST_F(PackageTest, StagingFolderIsInTheTemporaryFolder) {
    const std::string withSeparator = tmp.Utf8() + "\\";
    for (const std::string& value : {tmp.Utf8(), withSeparator}) {
        SCOPED_TRACE(value);
        SetEnvironment("TMP", value.c_str());
        EXPECT_EQ(StagingFolder(), staging);
    }
    // No temporary folder to be had (one too long for the system's buffer): staging is refused,
    // never moved to a relative "RUD8A" in the current folder.
    const std::string tooLong = tmp.Utf8() + "\\" + std::string(300, 'x');
    SetEnvironment("TMP", tooLong.c_str());
    EXPECT_EQ(StagingFolder(), "");
    const PrepareResult r = Prepare(WritePackage({"", {Stored("MLO", "image")}, {}}));
    EXPECT_EQ(r.outcome, PrepareOutcome::StagingUnsafe);
    EXPECT_EQ(PrepareFailureText(r), "Error: Cannot use the folder RUD8A: there is no temporary folder to put it in.");
    EXPECT_EQ(Tree(cwd.Path()), std::vector<std::string>{});
}
#else
// The staging folder is the user's own: TMPDIR, else the user's runtime folder, else a name in
// /tmp that holds the user id, so that no two users (nor root after sudo) meet in one.
TEST_F(PackageTest, StagingFolderIsPerUser) {
    ScratchFolder runtime;
    const std::string perUser = "/tmp/RUD8A-" + std::to_string(::geteuid()) + "/";
    struct Case {
        const char* tmpdir;   // null: unset
        const char* runtime;  // null: unset
        std::string folder;
    };
    const std::string tmpSlashes = tmp.Utf8() + "//";
    const std::string missing = runtime.Utf8() + "/none";
    // A runtime folder of another user, as after sudo: only root can make one.
    ScratchFolder foreign;
    const bool foreignMade = ::chown(foreign.Utf8().c_str(), 4242, 4242) == 0;
    if (!foreignMade) std::printf("skipped: another user's runtime folder: only root can make one\n");
    const Case cases[] = {
        {tmp.Utf8().c_str(), nullptr, staging},
        {tmpSlashes.c_str(), runtime.Utf8().c_str(), staging},
        {"", nullptr, perUser},
        {nullptr, nullptr, perUser},
        {nullptr, runtime.Utf8().c_str(), runtime.Utf8() + "/RUD8A/"},
        {"", runtime.Utf8().c_str(), runtime.Utf8() + "/RUD8A/"},
        {nullptr, missing.c_str(), perUser},
        {nullptr, foreignMade ? foreign.Utf8().c_str() : missing.c_str(), perUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tmpdir ? c.tmpdir : "(unset)") + " / " + (c.runtime ? c.runtime : "(unset)"));
        SetEnvironment("TMPDIR", c.tmpdir);
        SetEnvironment("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(StagingFolder(), c.folder);
    }
}
#endif

TEST_F(PackageTest, WhatIsStagedAndListed) {
    const std::string mlo = test::PatternBytes(3000, 1);
    const std::string r8 = test::PatternBytes(700, 2);
    ZipMember directory = Stored("fw/", "");
    directory.external = 0x10;
    ZipMember damaged = Deflated("MLO", mlo);
    damaged.centralCrc = test::Crc32(mlo) ^ 1;
    damaged.localCrc = test::Crc32(mlo) ^ 1;
    auto marked = [](std::string name, std::string data, uint32_t external) {
        ZipMember m = Stored(std::move(name), std::move(data));
        m.external = external;
        return m;
    };
    // Declared sizes that are not the data's: the data descriptor keeps the local header quiet.
    auto declaring = [](ZipMember m, uint32_t size) {
        m.dataDescriptor = true;
        m.centralUncompressedSize = size;
        return m;
    };
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        PrepareOutcome outcome;
        std::vector<std::string> listed;  // beneath the staging folder
        std::vector<std::string> staged;  // what the staging folder holds afterwards
        std::string message = kTextInvalidFile;
        std::string reason = {};  // checked when given
    };
    // A staged path (folder and name) of 259 units is the longest; 260 is refused.
    const std::string longest(259 - staging.size(), 'a');
    const std::string tooLong(260 - staging.size(), 'b');
    ZipMember nested = Stored("fw/images/", "");
    nested.external = 0x10;
    const Case cases[] = {
        {"MLO and R8V1 in archive order", {Deflated("R8V1", r8), Stored("MLO", mlo)},
         PrepareOutcome::Ready, {"R8V1", "MLO"}, {"MLO", "R8V1"}},
        {"Nand_ names kept", {Stored("Nand_MLO", mlo), Deflated("R8V3", r8)},
         PrepareOutcome::Ready, {"Nand_MLO", "R8V3"}, {"Nand_MLO", "R8V3"}},
        {"readme beside the images is staged too",
         {Stored("MLO", mlo), Stored("readme.txt", "hello"), Stored("R8V1", r8)},
         PrepareOutcome::Ready, {"MLO", "readme.txt", "R8V1"}, {"MLO", "R8V1", "readme.txt"}},
        {"only firmware.bin", {Stored("firmware.bin", mlo)}, PrepareOutcome::Ready,
         {"firmware.bin"}, {"firmware.bin"}},
        {"directory entry first: listed, nothing created", {directory, Stored("MLO", mlo)},
         PrepareOutcome::Ready, {"fw/", "MLO"}, {"MLO"}},
        {"nested directory entries: listed, nothing created", {directory, nested, Stored("MLO", mlo)},
         PrepareOutcome::Ready, {"fw/", "fw/images/", "MLO"}, {"MLO"}},
        // What zip writes for its standard input: a member "-" marked as a FIFO. Its bytes are
        // staged as a plain file and the upload drops it by name.
        {"a streamed member marked as a FIFO", {Stored("R8V1", r8), marked("-", "streamed", 0x11B60000)},
         PrepareOutcome::Ready, {"R8V1", "-"}, {"-", "R8V1"}},
        {"a member of no firmware name marked as a symbolic link: its text as a plain file",
         {marked("link", "no-such-target", 0xA1FF0000), Stored("MLO", mlo)},
         PrepareOutcome::Ready, {"link", "MLO"}, {"MLO", "link"}},
        {"a member of no firmware name marked as a device", {marked("readme.txt", "", 0x21A40000)},
         PrepareOutcome::Ready, {"readme.txt"}, {"readme.txt"}},
        {"the longest staged path", {Stored(longest, "x")}, PrepareOutcome::Ready, {longest}, {longest}},
        {"a staged path one unit too long", {Stored(tooLong, "x")}, PrepareOutcome::StagingUnsafe, {}, {},
         "Error: Cannot use the folder " + staging + ": its path is too long for the member " + tooLong + "."},
        {"member in a folder", {Stored("fw/MLO", mlo)}, PrepareOutcome::InvalidFile, {}, {}},
        {"member in a folder with a backslash", {Stored("fw\\MLO", mlo)},
         PrepareOutcome::InvalidFile, {}, {}},
        {"member leading out", {Stored("MLO", mlo), Stored("../x", "planted")},
         PrepareOutcome::InvalidFile, {}, {}},
        {"absolute member", {Stored("/x", "planted")}, PrepareOutcome::InvalidFile, {}, {}},
        // A refused package leaves nothing of itself, also what was staged before the failure.
        {"damaged member", {Stored("R8V1", r8), damaged}, PrepareOutcome::InvalidFile, {}, {}},
        {"one name twice", {Stored("MLO", test::PatternBytes(700, 5)), Stored("MLO", test::PatternBytes(1100, 6))},
         PrepareOutcome::InvalidFile, {}, {}},
        {"a NUL in a name", {Stored("R8V1", r8), Stored(std::string("MLO\0evil", 8), mlo)},
         PrepareOutcome::InvalidFile, {}, {}},
        {"a control character in a name", {Stored("MLO\r", mlo)}, PrepareOutcome::InvalidFile, {}, {}},
        {"DEL in a name", {Stored("MLO\x7F", mlo)}, PrepareOutcome::InvalidFile, {}, {}, kTextInvalidFile,
         kWhyControlCharacter},
        // The link text names nothing on the machine: a regression that staged the link would
        // still never reach a file outside the test.
        {"a firmware name marked as a symbolic link", {marked("MLO", "no-such-target", 0xA1FF0000)},
         PrepareOutcome::InvalidFile, {}, {}, kTextInvalidFile, "MLO is a symbolic link."},
        {"a firmware name marked as a device", {marked("R8V3", "", 0x21A40000)}, PrepareOutcome::InvalidFile, {}, {},
         kTextInvalidFile, "R8V3 is a device, pipe or socket."},
        {"a firmware name marked as a FIFO", {Stored("R8V1", r8), marked("Nand_MLO", "x", 0x11B60000)},
         PrepareOutcome::InvalidFile, {}, {}, kTextInvalidFile, "Nand_MLO is a device, pipe or socket."},
        {"a firmware name marked as a folder", {marked("R8V2", "", 0x41ED0010)}, PrepareOutcome::InvalidFile, {}, {}},
        {"a member of the lock file's name", {Stored("MLO", mlo), Stored(kStagingLockName, "x")},
         PrepareOutcome::InvalidFile, {}, {}},
        // Names that are one file on the target system: there the second would replace the first
        // and be sent under its name. Linux tells them apart.
#ifdef _WIN32
        {"R8V1 and r8v1", {Stored("R8V1", r8), Stored("r8v1", mlo)}, PrepareOutcome::InvalidFile, {}, {},
         kTextInvalidFile, "r8v1 appears twice in the package."},
        {"R8V1 and R8V1.", {Stored("R8V1", r8), Stored("R8V1.", mlo)}, PrepareOutcome::InvalidFile, {}, {},
         kTextInvalidFile, "R8V1. appears twice in the package."},
        {"R8V1 and 'R8V1 '", {Stored("R8V1", r8), Stored("R8V1 ", mlo)}, PrepareOutcome::InvalidFile, {}, {},
         kTextInvalidFile, "R8V1  appears twice in the package."},
#else
        {"R8V1 and r8v1", {Stored("R8V1", r8), Stored("r8v1", mlo)}, PrepareOutcome::Ready, {"R8V1", "r8v1"},
         {"R8V1", "r8v1"}},
        {"R8V1 and R8V1.", {Stored("R8V1", r8), Stored("R8V1.", mlo)}, PrepareOutcome::Ready, {"R8V1", "R8V1."},
         {"R8V1", "R8V1."}},
        {"R8V1 and 'R8V1 '", {Stored("R8V1", r8), Stored("R8V1 ", mlo)}, PrepareOutcome::Ready,
         {"R8V1", "R8V1 "}, {"R8V1", "R8V1 "}},
#endif
        {"a member declared larger than any firmware file",
         {Stored("MLO", mlo), declaring(Deflated("junk.bin", std::string(100000, '\0')), 60000000)},
         PrepareOutcome::TooLarge, {}, {},
         "Error: junk.bin is too large for the splicer (at most 33029640 bytes). Nothing was sent."},
        {"a member whose data outgrows its declared size",
         {Stored("R8V1", r8), declaring(Deflated("MLO", std::string(2000000, '\0')), 1000)},
         PrepareOutcome::InvalidFile, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(staging);
        const PrepareResult r = Prepare(WritePackage({"", c.members, {}}));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(PrepareFailureText(r), c.outcome == PrepareOutcome::Ready ? "" : c.message);
        if (!c.reason.empty()) {
            EXPECT_EQ(r.reason, c.reason);
        }
        std::vector<std::string> listed;
        for (const std::string& p : r.paths) {
            ASSERT_EQ(p.rfind(staging, 0), 0u) << p;
            listed.push_back(p.substr(staging.size()));
        }
        EXPECT_EQ(listed, c.listed);
        const std::vector<std::string> tree = Staged(staging);
        EXPECT_EQ(tree, c.staged);
        for (const std::string& name : tree) {
            EXPECT_EQ(fs::symlink_status(staging + name).type(), fs::file_type::regular) << name;
        }
        EXPECT_EQ(Tree(cwd.Path()), std::vector<std::string>{});
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(tmp.Path())) beside.push_back(e.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{"RUD8A"}) << "written beside the staging folder";
        if (c.outcome == PrepareOutcome::Ready) {
            for (const ZipMember& m : c.members) {
                if (m.name.back() != '/' && (m.external & 0x10) == 0) {
                    EXPECT_EQ(ReadAll(staging + m.name), m.data) << m.name;
                }
            }
        }
    }
}

// A dry run reads and checks every member as the staging does, and writes nothing at all: not
// even the staging folder.
TEST_F(PackageTest, ADryRunWritesNothing) {
    const std::string mlo = test::PatternBytes(3000, 7);
    ZipMember damaged = Deflated("R8V1", mlo);
    damaged.centralCrc = damaged.localCrc = test::Crc32(mlo) ^ 1;
    ZipMember huge = Deflated("R8V2", std::string(1000, '\0'));
    huge.dataDescriptor = true;
    huge.centralUncompressedSize = 40000000;
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        PrepareOutcome outcome;
        std::vector<uint64_t> sizes;
    };
    const Case cases[] = {
        {"a good package", {Stored("MLO", mlo), Stored("readme.txt", "hello")}, PrepareOutcome::Ready, {3000, 5}},
        {"a damaged member", {Stored("MLO", mlo), damaged}, PrepareOutcome::InvalidFile, {}},
        {"a member too large", {huge}, PrepareOutcome::TooLarge, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PrepareResult r = Prepare(WritePackage({"", c.members, {}}), StageOptions{true, nullptr});
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.sizes, c.sizes);
        EXPECT_EQ(r.paths.size(), c.sizes.size());
        EXPECT_EQ(Tree(tmp.Path()), std::vector<std::string>{}) << "written by a dry run";
        EXPECT_EQ(Tree(cwd.Path()), std::vector<std::string>{});
    }
}

// A stop asked for before or during the staging ends it, and leaves nothing.
TEST_F(PackageTest, AStopEndsTheStaging) {
    const std::string package =
        WritePackage({"", {Stored("MLO", "image"), Stored("R8V1", "first"), Stored("R8V2", "second")}, {}});
    for (const int stopAfter : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << "stopped after " << stopAfter << " members");
        StopToken stop;
        if (stopAfter == 0) stop.RequestStop();
        int staged = 0;
        StageOptions options{false, &stop};
        options.memberStaged = [&](const std::string&) {
            if (++staged == stopAfter) stop.RequestStop();
        };
        const PrepareResult r = Prepare(package, options);
        EXPECT_EQ(r.outcome, PrepareOutcome::Stopped);
        EXPECT_EQ(staged, stopAfter);
        EXPECT_TRUE(r.paths.empty());
        EXPECT_EQ(Staged(staging), std::vector<std::string>{});
    }
}

// A package that would not fit the disk is refused before a byte is written, and the command
// line's text says so (the page keeps "Error: Invalid file."). The members declare the largest
// size a member may have, a few more of them than the disk holds (others may free some space
// meanwhile); their data is never read.
TEST_F(PackageTest, AFullDiskIsToldAsSuch) {
    const uint64_t fit = fs::space(tmp.Path()).available / kMaxFirmwareFileBytes;
    const uint64_t count = fit + 4;
    if (count > 65535) GTEST_SKIP() << "the disk holds more than an archive can declare";
    std::vector<ZipMember> members;
    for (uint64_t i = 0; i < count; ++i) {
        ZipMember m = Stored("part" + std::to_string(i), "x");
        m.dataDescriptor = true;
        m.centralUncompressedSize = kMaxFirmwareFileBytes;
        members.push_back(std::move(m));
    }
    const PrepareResult r = Prepare(WritePackage({"", members, {}}));
    EXPECT_EQ(r.outcome, PrepareOutcome::NoSpace);
    EXPECT_EQ(PrepareFailureText(r), kTextInvalidFile);
    EXPECT_EQ(r.reason.rfind("Error: Not enough space in " + staging + " for the package (", 0), 0u) << r.reason;
    EXPECT_EQ(Staged(staging), std::vector<std::string>{});
}

TEST_F(PackageTest, ArchiveThatOpensWithNoEntries) {
    const PrepareResult r = Prepare(WritePackage({"some data ahead of the archive", {}, {}}));
    EXPECT_EQ(r.outcome, PrepareOutcome::Ready);
    EXPECT_TRUE(r.paths.empty());
}

// Members archived as read-only stay read-only when staged; a second run must still work, and
// leftovers with firmware names from any earlier run are cleared first.
TEST_F(PackageTest, ChosenTwiceWithReadOnlyMembers) {
    auto readOnly = [](std::string name, std::string data) {
        ZipMember m = Stored(std::move(name), std::move(data));
        m.external = 0x01;
        return m;
    };
    const std::string package = WritePackage(
        {"", {readOnly("MLO", "first"), readOnly("readme.txt", "notes"), readOnly("R8V2", "r8")}, {}});
    ASSERT_EQ(Prepare(package).outcome, PrepareOutcome::Ready);
    struct stat st {};
    ASSERT_EQ(::stat((staging + "readme.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    // A leftover of another kind from an earlier package.
    std::ofstream(staging + "Nand_R8V4") << "old";
    fs::permissions(staging + "Nand_R8V4", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const PrepareResult again = Prepare(package);
    EXPECT_EQ(again.outcome, PrepareOutcome::Ready);
    EXPECT_EQ(ReadAll(staging + "MLO"), "first");
    EXPECT_EQ(Staged(staging), (std::vector<std::string>{"MLO", "R8V2", "readme.txt"}));
}

TEST_F(PackageTest, StagingFolderMustBeTheUsersOwn) {
    const std::string mlo = "image";
    const std::string package = WritePackage({"", {Stored("MLO", mlo)}, {}});
    const std::string folder = staging.substr(0, staging.size() - 1);

    // Created for the user alone.
    ASSERT_EQ(Prepare(package).outcome, PrepareOutcome::Ready);
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif

    struct Case {
        const char* what;
        std::function<bool()> plant;  // false: cannot be set up here
        const char* why;
        bool mayBeRefused = false;  // a system that cannot set it up skips the case, saying so
    };
    ScratchFolder elsewhere;
    const Case cases[] = {
#ifndef _WIN32
        {"a symbolic link to another folder",
         [&] { return ::symlink(elsewhere.Utf8().c_str(), folder.c_str()) == 0; },
         "it is a symbolic link."},
        {"a dangling symbolic link",
         [&] { return ::symlink((elsewhere.Utf8() + "/none").c_str(), folder.c_str()) == 0; },
         "it is a symbolic link."},
#else
        {"a junction to another folder", [&] { return test::MakeFolderLink(elsewhere.Path(), folder); },
         "it is a symbolic link.", true},
#endif
        {"a plain file", [&] { return std::ofstream(folder).good(); }, "it is not a folder."},
#ifndef _WIN32
        {"another user's folder",
         [&] { return ::mkdir(folder.c_str(), 0700) == 0 && ::chown(folder.c_str(), 4242, 4242) == 0; },
         "it belongs to another user."},
        {"a folder others can write into",
         [&] { return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), 0777) == 0; },
         "other users can write into it."},
        {"a folder its group can write into",
         [&] { return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), 0770) == 0; },
         "other users can write into it."},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        if (!c.plant()) {
            if (c.mayBeRefused) {
                std::printf("skipped: %s: this system refuses to make it (Wine cannot make junctions)\n", c.what);
            } else {
                ADD_FAILURE() << "cannot set up: " << std::strerror(errno);
            }
            continue;
        }
        const PrepareResult r = Prepare(package);
        EXPECT_EQ(r.outcome, PrepareOutcome::StagingUnsafe);
        EXPECT_EQ(PrepareFailureText(r), "Error: Cannot use the folder " + staging + ": " + c.why);
        EXPECT_TRUE(r.paths.empty());
        EXPECT_EQ(Tree(elsewhere.Path()), std::vector<std::string>{});
    }
    fs::remove_all(folder);

    // What stands in the way says so: a folder with files in it under a member's name...
    fs::create_directories(staging + "MLO/inside");
    PrepareResult r = Prepare(package);
    EXPECT_EQ(r.outcome, PrepareOutcome::StagingUnsafe);
    EXPECT_EQ(PrepareFailureText(r), "Error: Cannot use the folder " + staging + ": MLO in it is not a file; remove it.");
    // ... while an empty one left under a firmware name is cleared like a file.
    fs::remove_all(staging + "MLO/inside");
    EXPECT_EQ(Prepare(package).outcome, PrepareOutcome::Ready);
    EXPECT_EQ(ReadAll(staging + "MLO"), mlo);
#ifndef _WIN32
    // A temporary folder too deep for the members' names.
    std::string deep = tmp.Utf8();
    while (deep.size() < 255) deep += "/a-deeper-folder";
    fs::create_directories(deep);
    SetEnvironment("TMPDIR", deep.c_str());
    r = Prepare(package);
    EXPECT_EQ(r.outcome, PrepareOutcome::StagingUnsafe);
    EXPECT_EQ(PrepareFailureText(r), "Error: Cannot use the folder " + deep + "/RUD8A/: its path is too long for the member MLO.");
#endif
}

// The job of chosen files: one path that opens as an archive is a package; anything else is
// plain files.
TEST_F(PackageTest, RunFilesDispatch) {
    const std::string mlo = test::PatternBytes(1200, 3);
    const std::string r8 = test::PatternBytes(90, 4);
    const std::string package = WritePackage({"", {Stored("MLO", mlo), Stored("R8V1", r8)}, {}});
    const std::string empty22 = WritePackage({"", {}, {}}, "empty.zip");
    const std::string plainMlo = files.Write("MLO", testing::Bytes(mlo.begin(), mlo.end()));
    ZipMember bad = Stored("MLO", mlo);
    bad.centralCrc = bad.localCrc = 1;
    const std::string damaged = WritePackage({"", {bad}, {}}, "damaged.zip");

    struct Case {
        const char* what;
        std::vector<std::string> paths;
        FilesOutcome submit;
        std::vector<std::string> messages;
        UploadOutcome outcome;
        size_t received;
        bool packagePicture;  // the overall bar is drawn
    };
    const Case cases[] = {
        {"one package", {package}, FilesOutcome::Uploaded, {}, UploadOutcome::Complete, 2,
         true},
        {"a package beside a plain file goes as plain files", {package, plainMlo},
         FilesOutcome::Uploaded, {}, UploadOutcome::Complete, 1, false},
        {"one plain file", {plainMlo}, FilesOutcome::Uploaded, {}, UploadOutcome::Complete,
         1, false},
        {"bare empty archive does not open: a plain file, no firmware name", {empty22},
         FilesOutcome::Uploaded, {}, UploadOutcome::InvalidFile, 0, false},
        {"damaged package: message, nothing sent", {damaged}, FilesOutcome::PackageRefused,
         {kTextInvalidFile}, UploadOutcome::Empty, 0, false},
        // It cannot be told from a plain file, but "Invalid file." would not be the truth.
        {"a package that cannot be read", {files.Utf8() + "/gone.zip"}, FilesOutcome::PackageRefused,
         {kTextAccessDenied}, UploadOutcome::Empty, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttachedSplicer s;
        RecordingCanvas canvas;
        CUploadPicture picture{canvas};
        RecordingHost host;
        const FilesResult run = RunFilesAsPage(OpenPackage(c.paths), c.paths, s.link, {picture, host});
        EXPECT_EQ(run.outcome, c.submit);
        EXPECT_EQ(run.upload.outcome, c.outcome);
        EXPECT_EQ(host.Messages(), c.messages);
        const auto received = s.splicer->ReceivedFiles();
        ASSERT_EQ(received.size(), c.received);
        if (c.received > 0) {
            EXPECT_EQ(std::string(received[0].data.begin(), received[0].data.end()), mlo);
        }
        if (c.received > 1) {
            EXPECT_EQ(std::string(received[1].data.begin(), received[1].data.end()), r8);
        }
        const auto calls = canvas.Calls();
        const bool overall =
            std::find(calls.begin(), calls.end(), "rect 2,2,493,22 o204,204,204/2 f240,240,240") != calls.end();
        EXPECT_EQ(overall, c.packagePicture);
    }
}

// No splicer: the package is not staged at all, and the message says why.
TEST_F(PackageTest, RunFilesStagesNothingWithoutASplicer) {
    AttachedSplicer s;
    s.link.CloseDevice();
    RecordingCanvas canvas;
    CUploadPicture picture{canvas};
    RecordingHost host;
    const std::vector<std::string> paths = {WritePackage({"", {Stored("R8V1", "x")}, {}})};
    const FilesResult run = RunFilesAsPage(OpenPackage(paths), paths, s.link, {picture, host});
    EXPECT_EQ(run.outcome, FilesOutcome::NotConnected);
    EXPECT_EQ(host.Messages(), std::vector<std::string>{kTextNotConnected});
    EXPECT_FALSE(fs::exists(staging)) << "staged while not connected";
    EXPECT_TRUE(canvas.Calls().empty());
}

// One package run at a time per staging folder. A run that finds another staging or uploading
// there waits for it up to kStagingLockWaitMs, then is refused, naming the run in its way; the
// first run's staged files are never replaced meanwhile, and it sends its own bytes.
TEST_F(PackageTest, ASecondRunIsRefusedWhileTheFirstUploads) {
    const std::string first = test::PatternBytes(1500, 11);
    const std::string second = test::PatternBytes(900, 12);
    const std::string mlo = test::PatternBytes(700, 13);
    const std::string packageA = WritePackage({"", {Stored("MLO", mlo), Stored("R8V2", first)}, {}}, "a.zip");
    const std::string packageB = WritePackage({"", {Stored("R8V2", second)}, {}}, "b.zip");

    AttachedSplicer s;
    RecordingCanvas canvas;
    CUploadPicture picture{canvas};
    RecordingHost host;
    // A's run is held inside its first exchange (MLO's start) until B has had its answer; A
    // opens its R8V2 only after that.
    std::mutex m;
    std::condition_variable changed;
    bool inside = false;
    bool go = false;
    TestRun runA{picture, host};
    runA.betweenWriteAndRead = [&] {
        std::unique_lock lock(m);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return go; });
    };
    std::future<FilesResult> a = std::async(std::launch::async, [&] {
        return RunFilesAsPage(OpenPackage({packageA}), {packageA}, s.link, runA);
    });
    {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return inside; });
    }
    const PrepareResult refused = Prepare(packageB);
    EXPECT_EQ(refused.outcome, PrepareOutcome::StagingUnsafe);
    EXPECT_EQ(PrepareFailureText(refused), "Error: Cannot use the folder " + staging + ": another package run (process " +
                                   std::to_string(::getpid()) + ") is using it; waited 3 seconds.");
    EXPECT_TRUE(refused.paths.empty());
    EXPECT_EQ(ReadAll(staging + "R8V2"), first) << "the second run replaced the first run's file";
    {
        std::lock_guard lock(m);
        go = true;
    }
    changed.notify_all();
    EXPECT_EQ(a.get().upload.outcome, UploadOutcome::Complete);
    const auto received = s.splicer->ReceivedFiles();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(std::string(received[0].data.begin(), received[0].data.end()), mlo);
    EXPECT_EQ(std::string(received[1].data.begin(), received[1].data.end()), first) << "A sent B's R8V2";
    // The upload's end let go of the folder.
    EXPECT_EQ(Prepare(packageB).outcome, PrepareOutcome::Ready);
    EXPECT_EQ(ReadAll(staging + "R8V2"), second);
}

// A run that lets go within the wait lets the second go on.
TEST_F(PackageTest, ASecondRunGoesOnWhenTheFirstLetsGoInTime) {
    const std::string package = WritePackage({"", {Stored("MLO", "image")}, {}});
    PrepareResult held = Prepare(package);
    ASSERT_EQ(held.outcome, PrepareOutcome::Ready);
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.lock.Close();
    });
    const PrepareResult second = Prepare(package);
    letGo.join();
    EXPECT_EQ(second.outcome, PrepareOutcome::Ready) << PrepareFailureText(second);
}

}  // namespace
}  // namespace tessaly
