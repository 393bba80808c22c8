// The log: which events of the link and the firmware procedures write a record, at which level,
// and what the record says; the record's form; the level names.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "link/connection.h"
#include "platform/environment.h"
#include "firmware/firmware_package.h"
#include "firmware/firmware_upload.h"
#include "base/log.h"
#include "link/read_transfer.h"
#include "scratch_folder.h"
#include "upload_support.h"
#include "virtual_usb.h"

namespace tessaly {
namespace {

using testing::AttachedSplicer;
using testing::Pattern;
using testing::RecordingCanvas;
using testing::RecordingHost;
using testing::ScratchFolder;
using vsplicer::Fault;

// The temporary folder's variable: the one GetTempPathW reads first on Windows.
#ifdef _WIN32
constexpr const char* kTempFolderVariable = "TMP";
#else
constexpr const char* kTempFolderVariable = "TMPDIR";
#endif

// An environment variable set while it lives, then put back as it was.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::string& value) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str())) m_old = old;
        platform::SetEnvironment(m_name, value);
    }
    ~ScopedVariable() {
        if (m_old) {
            platform::SetEnvironment(m_name, *m_old);
        } else {
            platform::UnsetEnvironment(m_name);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Collects the records written while it lives.
class Records {
public:
    Records() {
        SetLogSink([this](const std::string& line) {
            std::lock_guard lock(m_lock);
            m_lines.push_back(line);
        });
    }
    ~Records() {
        SetLogSink(nullptr);
        SetLogLevel(LogLevel::Off);
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

void Upload(CLibUSB& link, const std::vector<std::string>& paths, int ackTimeoutMs = 50) {
    RecordingCanvas canvas;
    CUploadPicture picture{canvas};
    RecordingHost host;
    testing::RunUpload(link, paths, false, {picture, host, nullptr, ackTimeoutMs});
}


struct Event {
    const char* name;
    LogLevel level;        // the level its record is written at
    std::string expected;  // a regular expression the record's message matches
    std::function<void()> cause;
    bool needsFolderLink = false;  // its cause makes a symbolic link to a folder
};

// Whether this system lets a test make a symbolic link to a folder: mingw's std::filesystem
// makes none, and Wine makes no reparse points.
bool FolderLinksCanBeMade() {
    ScratchFolder dir;
    std::error_code refused;
    std::filesystem::create_directory_symlink(dir.Path(), dir.Path() / "link", refused);
    return !refused;
}

// Each event happens for real, through the code that logs it.
const std::vector<Event>& Events() {
    static const std::vector<Event> events = {
        // Linux names the udev rule that grants access; Windows, where the driver decides, nothing.
#ifdef _WIN32
        {"OpenFails", LogLevel::Warning, "link: cannot open the USB device: Permission denied$",
#else
        {"OpenFails", LogLevel::Warning, "link: cannot open the USB device: Permission denied .*udev rule",
#endif
         [] {
             AttachedSplicer s;
             s.link.CloseDevice();
             vsplicer::Bus::Instance().FailOpen(s.deviceId, EACCES);
             s.link.OpenDevice(s.link.FindDevice());
         }},
        {"ClaimFails", LogLevel::Warning,
         "link: cannot claim interface 0 of the USB device: Device or resource busy",
         [] {
             AttachedSplicer s;
             s.link.CloseDevice();
             vsplicer::Bus::Instance().FailClaim(s.deviceId, true, EBUSY);
             s.link.OpenDevice(s.link.FindDevice());
         }},
        {"Identified", LogLevel::Info, "connection: Connected\\.    SN: AB1234  \\|  Model: 0x1f  \\|  Version: 2\\.1\\.0",
         [] {
             AttachedSplicer s;
             s.link.CloseDevice();
             DeviceIdentity identity;
             PollConnection(s.link, identity);
         }},
        {"SplicerGone", LogLevel::Info, "connection: the splicer has gone",
         [] {
             AttachedSplicer s;
             DeviceIdentity identity;
             vsplicer::Bus::Instance().Unplug(s.deviceId);
             PollConnection(s.link, identity);
         }},
        {"ReadRetried", LogLevel::Warning,
         "read transfer 1: data reply for block 2 refused \\(bad checksum\\), asking again \\(retry 1 of 10\\)",
         [] {
             AttachedSplicer s;
             s.splicer->SetHistorySize(1000);
             s.splicer->Arm({Fault::Kind::BadChecksum, 3});  // header, block 1, then block 2
             std::vector<uint8_t> data(1000);
             RunReadTransfer(s.link, kHistoryRead, 0, data);
         }},
        // Worded as on Linux on both systems: Windows' C library has no text for a time-out.
        {"ReadFails", LogLevel::Warning, "read transfer 4: header reply refused \\(Connection timed out\\)",
         [] {
             AttachedSplicer s;
             s.splicer->Arm({Fault::Kind::NoReply, 1});
             std::vector<uint8_t> data(64);
             RunReadTransfer(s.link, kIdentityRead, 0, data);
         }},
        {"ReadAnnounced", LogLevel::Debug, "read transfer 1: 1000 bytes announced",
         [] {
             AttachedSplicer s;
             s.splicer->SetHistorySize(1000);
             std::vector<uint8_t> data(1000);
             RunReadTransfer(s.link, kHistoryRead, 0, data);
         }},
        {"UploadBadReply", LogLevel::Warning, "upload: MLO block 1: bad acknowledgement \\(bad reply 1 of 10\\)",
         [] {
             AttachedSplicer s;
             ScratchFolder dir;
             s.splicer->Arm({Fault::Kind::BadChecksum, 2});  // the acknowledgement of block 1
             Upload(s.link, {dir.Write("MLO", Pattern(600))});
         }},
        {"UploadTimeOut", LogLevel::Warning, "upload: MLO block 0: Connection timed out \\(bad reply 1 of 10\\)",
         [] {
             AttachedSplicer s;
             ScratchFolder dir;
             s.splicer->Arm({Fault::Kind::NoReply, 1});
             Upload(s.link, {dir.Write("MLO", Pattern(600))});
         }},
        {"UploadGivenUp", LogLevel::Error, "upload: MLO given up after 10 bad replies",
         [] {
             AttachedSplicer s;
             ScratchFolder dir;
             s.splicer->SetSilentAfterBlock(0);
             Upload(s.link, {dir.Write("MLO", Pattern(600))}, 5);
         }},
        {"UploadSkipsName", LogLevel::Info, "upload: notes\\.txt is not a firmware image name: not sent",
         [] {
             AttachedSplicer s;
             ScratchFolder dir;
             Upload(s.link, {dir.Write("notes.txt", Pattern(10)), dir.Write("MLO", Pattern(10))});
         }},
        {"StagingRefused", LogLevel::Warning, "package: staging folder .*[/\\\\]RUD8A[/\\\\] refused: it is a symbolic link\\.",
         [] {
             ScratchFolder dir;
             std::filesystem::create_directory_symlink(dir.Path(), dir.Path() / "RUD8A");
             ScopedVariable temp(kTempFolderVariable, dir.Utf8());
             PreparePackage(std::make_unique<CLibZip>());
         },
         true},
    };
    return events;
}

constexpr LogLevel kLevels[] = {LogLevel::Off, LogLevel::Error, LogLevel::Warning, LogLevel::Info,
                                LogLevel::Debug};
constexpr const char* kLevelNames[] = {"off", "error", "warning", "info", "debug"};

// Every event, at every level: its record appears exactly when the level reaches the event's,
// as one line of the form "<UTC time to the microsecond> <program> <level>: <message>".
TEST(Log, EachEventWritesItsRecordFromItsLevelOn) {
    const std::regex form("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z \\S+ (error|warning|info|debug): (.*)$");
    const bool folderLinks = FolderLinksCanBeMade();
    std::string notRun;
    for (const Event& event : Events()) {
        if (event.needsFolderLink && !folderLinks) {
            notRun += std::string(notRun.empty() ? "" : ", ") + event.name;
            continue;
        }
        for (const LogLevel level : kLevels) {
            SCOPED_TRACE(std::string(event.name) + " at " + kLevelNames[static_cast<int>(level)]);
            Records records;
            SetLogLevel(level);
            event.cause();
            const bool wanted = level != LogLevel::Off && static_cast<int>(level) >= static_cast<int>(event.level);
            int found = 0;
            for (const std::string& line : records.Lines()) {
                std::smatch m;
                ASSERT_TRUE(std::regex_match(line, m, form)) << line;
                // Nothing above the level asked for is written.
                const std::string written = m[1].str();
                int writtenLevel = 0;
                for (int i = 1; i < 5; ++i)
                    if (written == kLevelNames[i]) writtenLevel = i;
                EXPECT_LE(writtenLevel, static_cast<int>(level)) << line;
                const std::string message = m[2].str();
                if (std::regex_search(message, std::regex(event.expected))) {
                    ++found;
                    EXPECT_EQ(written, kLevelNames[static_cast<int>(event.level)]) << line;
                }
            }
            EXPECT_EQ(found > 0, wanted);
        }
    }
    if (!notRun.empty()) GTEST_SKIP() << "not run, this system makes no symbolic link to a folder: " << notRun;
}

TEST(Log, ARecordIsOneLine) {
    Records records;
    SetLogLevel(LogLevel::Info);
    Log(LogLevel::Info, "first\nsecond\r\nthird");
    ASSERT_EQ(records.Lines().size(), 1u);
    EXPECT_NE(records.Lines()[0].find("info: first second  third"), std::string::npos);
}

TEST(Log, LevelNames) {
    struct Case {
        const char* name;
        LogLevel level;
        bool known;
    } const cases[] = {
        {"error", LogLevel::Error, true}, {"warning", LogLevel::Warning, true}, {"info", LogLevel::Info, true},
        {"debug", LogLevel::Debug, true}, {"off", LogLevel::Off, true},         {"DEBUG", LogLevel::Off, false},
        {"verbose", LogLevel::Off, false}, {"", LogLevel::Off, false},
    };
    for (const Case& c : cases) {
        bool known = !c.known;
        EXPECT_EQ(ParseLogLevel(c.name, &known), c.level) << c.name;
        EXPECT_EQ(known, c.known) << c.name;
    }
}

// tessaly-cli -v asks for info; a higher level from the environment stays.
TEST(Log, RaisingNeverLowers) {
    Records records;
    SetLogLevel(LogLevel::Debug);
    RaiseLogLevel(LogLevel::Info);
    EXPECT_TRUE(LogEnabled(LogLevel::Debug));
    SetLogLevel(LogLevel::Off);
    RaiseLogLevel(LogLevel::Info);
    EXPECT_TRUE(LogEnabled(LogLevel::Info));
    EXPECT_FALSE(LogEnabled(LogLevel::Debug));
}

}  // namespace
}  // namespace tessaly
