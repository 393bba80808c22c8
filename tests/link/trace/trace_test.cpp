// The trace in-process: each flow's bulk transfers read back by tshark equal, in number and in
// every byte, what the virtual splicer was sent and answered; the dissector names the commands,
// block numbers and checksum verdicts, a corrupted reply among them; the trace file is made
// only where it is safe to.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "capture_file.h"
#include "link/device_identity.h"
#include "firmware/firmware_upload.h"
#include "history/model_code.h"
#include "link/read_transfer.h"
#include "file_size_limit.h"
#include "scratch_folder.h"
#include "upload_support.h"
#include "link/usb_trace.h"
#include "virtual_usb.h"
// Last: on Windows it brings <windows.h>, whose DrawText macro would rename the canvas's
// function in the headers above.
#include "tshark.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Contents;
using testing::WholeRecords;
using testing::Pattern;
using testing::ScratchFolder;
using testing::Tshark;
using vsplicer::Fault;

// What the virtual splicer was sent and answered, seen from under the trace.
struct Seen {
    bool out;
    Bytes bytes;
    int result;
};
std::mutex g_seenLock;
std::vector<Seen> g_seen;

int SeenWrite(usb_dev_handle* dev, int ep, const char* bytes, int size, int timeout) {
    const int r = vsplicer::usb_bulk_write(dev, ep, bytes, size, timeout);
    std::lock_guard lock(g_seenLock);
    g_seen.push_back({true, size > 0 ? Bytes(bytes, bytes + size) : Bytes{}, r});
    return r;
}

// Called as each read begins, before the splicer is asked: what is in the trace file then is
// what a run killed in that read would leave.
std::function<void()> g_beforeRead;

int SeenRead(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout) {
    if (g_beforeRead) g_beforeRead();
    const int r = vsplicer::usb_bulk_read(dev, ep, bytes, size, timeout);
    std::lock_guard lock(g_seenLock);
    g_seen.push_back({false, r > 0 ? Bytes(bytes, bytes + r) : Bytes{}, r});
    return r;
}

const UsbApi& SeenUsb() {
    static const UsbApi api = [] {
        UsbApi a = testing::VirtualUsb();
        a.bulk_write = &SeenWrite;
        a.bulk_read = &SeenRead;
        return a;
    }();
    return api;
}

std::string Hex(const Bytes& b) {
    std::string s;
    char h[3];
    for (const uint8_t v : b) {
        std::snprintf(h, sizeof h, "%02x", v);
        s += h;
    }
    return s;
}

// One splicer on a fresh bus and a link over the recording table, the trace in the scratch
// folder; the trace ends when the session does.
struct TracedSession {
    ScratchFolder scratch{"trace"};
    std::string path = (scratch.Path() / "session.pcap").string();
    std::shared_ptr<vsplicer::Splicer> splicer = std::make_shared<vsplicer::Splicer>();
    std::unique_ptr<CLibUSB> link;

    TracedSession() {
        auto& bus = vsplicer::Bus::Instance();
        bus.Reset();
        bus.AddBus();
        bus.Plug(0, splicer);
        std::string error;
        const UsbApi* traced = StartUsbTrace(SeenUsb(), path, &error);
        EXPECT_NE(traced, nullptr) << error;
        link = std::make_unique<CLibUSB>(traced ? *traced : SeenUsb());
        link->Init();
        EXPECT_NE(link->OpenDevice(link->FindDevice()), nullptr);
        std::lock_guard lock(g_seenLock);
        g_seen.clear();
    }
    void End() {
        link->CloseDevice();
        StopUsbTrace();
        vsplicer::Bus::Instance().Reset();
    }
    std::vector<Seen> SeenTransfers() {
        std::lock_guard lock(g_seenLock);
        return g_seen;
    }
};

void Upload(TracedSession& s, const std::vector<std::string>& names, const std::vector<size_t>& sizes) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < names.size(); ++i) {
        const fs::path p = s.scratch.Path() / names[i];
        const Bytes b = Pattern(sizes[i], static_cast<uint8_t>(i + 1));
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        paths.push_back(p.string());
    }
    testing::RecordingCanvas canvas;
    CUploadPicture picture{canvas};
    testing::RecordingHost host;
    testing::RunUpload(*s.link, paths, false, {picture, host, nullptr, 50});
}

struct Flow {
    const char* name;
    std::function<void(TracedSession&)> run;
};

const std::vector<Flow>& Flows() {
    static const std::vector<Flow> flows = {
        {"identity", [](TracedSession& s) {
             DeviceIdentity id;
             IdentifySplicer(*s.link, id);
         }},
        {"history with a corrupted reply", [](TracedSession& s) {
             s.splicer->SetHistorySize(1500);
             s.splicer->Arm({Fault::Kind::BadChecksum, 3});  // header, block 1, block 2
             std::vector<uint8_t> data(1500);
             RunReadTransfer(*s.link, kHistoryRead, 0, data);
         }},
        {"image", [](TracedSession& s) {
             s.splicer->SetImageSize(5, 3);
             std::vector<uint8_t> data(1024);
             RunReadTransfer(*s.link, kImageRead, 3, data);
         }},
        {"two-file upload", [](TracedSession& s) { Upload(s, {"MLO", "R8V1"}, {1100, 600}); }},
        {"upload with a lost acknowledgement", [](TracedSession& s) {
             s.splicer->Arm({Fault::Kind::NoReply, 2});
             Upload(s, {"MLO"}, {700});
         }},
        {"model-code write", [](TracedSession& s) { history::WriteModelCode(*s.link, 2); }},
        {"unplug mid-download", [](TracedSession& s) {
             s.splicer->SetHistorySize(3000);
             s.splicer->Arm({Fault::Kind::Unplug, 3});
             std::vector<uint8_t> data(3000);
             RunReadTransfer(*s.link, kHistoryRead, 0, data);
         }},
    };
    return flows;
}

// Every bulk transfer is a submission and a completion: the request's bytes on the OUT
// submission, the reply's on the IN completion, the library's result as the completion's
// status and length, and nothing else.
TEST(Trace, EveryTransferAndEveryByteAsTheSplicerSawThem) {
    if (!testing::kTsharkRuns) GTEST_SKIP() << testing::kNoTshark;
    for (const Flow& flow : Flows()) {
        SCOPED_TRACE(flow.name);
        TracedSession s;
        flow.run(s);
        s.End();
        const std::vector<Seen> seen = s.SeenTransfers();
        ASSERT_FALSE(seen.empty());
        const auto t = Tshark(s.scratch, s.path, "usb.transfer_type == 3",
                              {"usb.urb_type", "usb.endpoint_address", "usb.urb_status", "usb.urb_len", "usb.capdata"},
                              false);
        ASSERT_EQ(t.exitCode, 0);
        ASSERT_EQ(t.rows.size(), 2 * seen.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE("transfer " + std::to_string(i + 1));
            const auto& submit = t.rows[2 * i];
            const auto& complete = t.rows[2 * i + 1];
            ASSERT_EQ(submit.size(), 5u);
            ASSERT_EQ(complete.size(), 5u);
            EXPECT_EQ(submit[0], "'S'");
            EXPECT_EQ(complete[0], "'C'");
            const std::string endpoint = seen[i].out ? "0x02" : "0x81";
            EXPECT_EQ(submit[1], endpoint);
            EXPECT_EQ(complete[1], endpoint);
            EXPECT_EQ(submit[2], "-115");  // in progress
            EXPECT_EQ(complete[2], std::to_string(seen[i].result < 0 ? seen[i].result : 0));
            EXPECT_EQ(complete[3], std::to_string(seen[i].result > 0 ? seen[i].result : 0));
            if (seen[i].out) {
                EXPECT_EQ(submit[3], std::to_string(seen[i].bytes.size()));
                EXPECT_EQ(submit[4], Hex(seen[i].bytes));
                EXPECT_EQ(complete[4], "");
            } else {
                EXPECT_EQ(submit[4], "");
                EXPECT_EQ(complete[4], Hex(seen[i].bytes));
            }
        }
    }
}

// The dissector against an oracle of its own here: for every packet of every flow, the command,
// the block number (requests: the payload's first two bytes; replies: the echo) and whether the
// XOR of bytes 2 .. n-2 is the last byte; a bad one is an expert-info error.
TEST(Dissector, CommandsBlocksAndChecksumVerdicts) {
    if (!testing::kTsharkRuns) GTEST_SKIP() << testing::kNoTshark;
    int badSeen = 0;
    for (const Flow& flow : Flows()) {
        SCOPED_TRACE(flow.name);
        TracedSession s;
        flow.run(s);
        s.End();
        std::vector<Seen> packets;
        for (const Seen& p : s.SeenTransfers())
            if (p.bytes.size() >= 6 && p.bytes[0] == 0xFE && p.bytes[1] == 0xEF) packets.push_back(p);
        const auto t = Tshark(s.scratch, s.path, "tessaly",
                              {"usb.endpoint_address.direction", "tessaly.cmd", "tessaly.block", "tessaly.checksum_ok",
                               "tessaly.checksum_bad"},
                              true);
        ASSERT_EQ(t.exitCode, 0);
        ASSERT_EQ(t.rows.size(), packets.size());
        for (size_t i = 0; i < packets.size(); ++i) {
            SCOPED_TRACE("packet " + std::to_string(i + 1));
            const Bytes& b = packets[i].bytes;
            uint8_t x = 0;
            for (size_t k = 2; k + 1 < b.size(); ++k) x ^= b[k];
            const bool ok = x == b.back();
            badSeen += ok ? 0 : 1;
            const auto& row = t.rows[i];
            ASSERT_GE(row.size(), 4u);
            EXPECT_EQ(row[0], packets[i].out ? "0" : "1");
            EXPECT_EQ(row[1], std::to_string(b[2]));
            // Requests of commands 2 and 3 open with a block number; every reply echoes one.
            const bool hasBlock = packets[i].out ? (b[2] == 2 || b[2] == 3) && b.size() >= 9 : b.size() >= 8;
            EXPECT_EQ(row[2], hasBlock ? std::to_string(GetLe16(&b[5])) : "");
            EXPECT_EQ(row[3], ok ? "1" : "0");
            EXPECT_EQ(row.size() == 5 && !row[4].empty(), !ok) << "expert-info error on a bad checksum only";
        }
    }
    EXPECT_EQ(badSeen, 1);  // the one corrupted reply
}

// Fields a user filters on, with the values the splicer and the host put on the wire.
TEST(Dissector, FieldsAUserFiltersOn) {
    if (!testing::kTsharkRuns) GTEST_SKIP() << testing::kNoTshark;
    struct Case {
        const char* flow;
        const char* filter;
        std::vector<std::string> fields;
        std::vector<std::vector<std::string>> rows;
        // tshark -2 with no filter (which leaves the dissector out of the first pass); the
        // frames with none of the fields are left out of `rows`.
        bool twoPass = false;
    } const cases[] = {
        {"identity", "tessaly.id.serial", {"tessaly.id.marker", "tessaly.id.model", "tessaly.id.serial", "tessaly.id.version"},
         {{"0xe8", "0x1f", "AB1234", "210"}}},
        {"identity", "", {"tessaly.id.marker", "tessaly.id.model", "tessaly.id.serial", "tessaly.id.version"},
         {{"0xe8", "0x1f", "AB1234", "210"}}, true},
        {"identity", "tessaly.selector", {"tessaly.cmd", "tessaly.block", "tessaly.selector"}, {{"3", "0", "4"}}},
        {"image", "tessaly.image", {"tessaly.selector", "tessaly.image"}, {{"5", "3"}}},
        {"history with a corrupted reply", "tessaly.offset",
         {"tessaly.block", "tessaly.offset", "tessaly.remaining"},
         {{"1", "0", "1500"}, {"2", "504", "996"}, {"2", "504", "996"}, {"3", "1008", "492"}}},
        {"history with a corrupted reply", "tessaly.announced", {"tessaly.announced"}, {{"1500"}}},
        {"history with a corrupted reply", "tessaly.checksum_ok == 0", {"tessaly.cmd", "tessaly.block"}, {{"3", "2"}}},
        {"two-file upload", "tessaly.fw_kind", {"tessaly.block", "tessaly.fw_size", "tessaly.fw_kind"},
         {{"0", "1100", "0xab"}, {"0", "600", "0xac"}}},
        {"two-file upload", "tessaly.ack_status", {"tessaly.block", "tessaly.ack_status"},
         {{"0", "0"}, {"1", "0"}, {"2", "0"}, {"3", "0"}, {"0", "0"}, {"1", "0"}, {"2", "0"}}},
        {"model-code write", "tessaly.cmd == 1", {"tessaly.setting", "tessaly.model_index", "tessaly.checksum_ok"},
         {{"0x05", "2", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flow) + ": " + (c.twoPass ? "-2" : c.filter));
        TracedSession s;
        for (const Flow& f : Flows())
            if (std::string(f.name) == c.flow) f.run(s);
        s.End();
        auto t = Tshark(s.scratch, s.path, c.filter, c.fields, true, c.twoPass);
        EXPECT_EQ(t.exitCode, 0);
        if (c.twoPass) {
            std::erase_if(t.rows, [](const std::vector<std::string>& row) {
                return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); });
            });
        }
        EXPECT_EQ(t.rows, c.rows);
    }
}

// What differs between the systems for the trace file: Linux gives it mode 0600 and has FIFOs;
// Windows leaves it the folder's per-user permissions and has devices at fixed names.
#ifdef _WIN32
constexpr bool kOwnerOnlyMode = false;
#else
constexpr bool kOwnerOnlyMode = true;
#endif

// The name as our code takes it: UTF-8 on both systems.
std::string Utf8(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// Where the trace goes: a new file or a regular file of the user's own replaced, readable by
// its owner only; never through a symbolic link, never into something that is not a regular
// file, another user's file or one of the run's inputs (whatever name it goes by).
TEST(TraceFile, MadeOnlyWhereItIsSafe) {
    struct Case {
        const char* name;
        std::function<bool(const fs::path& at, const fs::path& other)> prepare;  // false: could not
        bool written;
        const char* why;  // part of the error when refused
        const char* at = nullptr;  // the trace's name when not t.pcap in the scratch folder
        bool otherIsInput = false;  // `other` is one of the run's inputs
    } const cases[] = {
        {"new file", [](const fs::path&, const fs::path&) { return true; }, true, ""},
        {"regular file of another mode", [](const fs::path& at, const fs::path&) {
             std::ofstream(at) << "an older text";
             fs::permissions(at, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
             return true;
         }, true, ""},
        {"older, longer trace", [](const fs::path& at, const fs::path&) {
             std::ofstream(at, std::ios::binary) << std::string(100 * 1024, 'x');
             return true;
         }, true, ""},
        {"symbolic link to a file", [](const fs::path& at, const fs::path& other) {
             std::ofstream(other) << "keep";
             std::error_code refused;
             fs::create_symlink(other, at, refused);
             return !refused;
         }, false, "symbolic link"},
        {"dangling symbolic link", [](const fs::path& at, const fs::path& other) {
             std::error_code refused;
             fs::create_symlink(other, at, refused);
             return !refused;
         }, false, "symbolic link"},
        {"symbolic link to a folder", [](const fs::path& at, const fs::path& other) {
             fs::create_directory(other);
             std::error_code refused;
             fs::create_directory_symlink(other, at, refused);
             return !refused;
         }, false, "symbolic link"},
        {"folder", [](const fs::path& at, const fs::path&) { return fs::create_directory(at); }, false,
         "not a regular file"},
        {"one of the run's inputs", [](const fs::path& at, const fs::path& other) {
             std::ofstream(other) << "keep";
             fs::copy_file(other, at);
             fs::remove(other);
             fs::create_hard_link(at, other);
             return true;
         }, false, "one of this run's input files", nullptr, true},
#ifdef _WIN32
        {"device", [](const fs::path&, const fs::path&) { return true; }, false, "not a regular file", "\\\\.\\NUL"},
        {"device name in a folder", [](const fs::path&, const fs::path&) { return true; }, false, "not a regular file",
         "NUL"},
#else
        {"FIFO", [](const fs::path& at, const fs::path&) { return ::mkfifo(at.c_str(), 0600) == 0; }, false,
         "not a regular file"},
        // Only root can give a file away; anyone else is shown it by the test of the same rule.
        {"another user's file", [](const fs::path& at, const fs::path&) {
             std::ofstream(at) << "theirs";
             ::chmod(at.c_str(), 0666);
             return ::geteuid() == 0 && ::chown(at.c_str(), 4242, 4242) == 0;
         }, false, "belongs to another user"},
#endif
        {"missing folder", [](const fs::path&, const fs::path&) { return true; }, false, "No such file"},
        {"non-ASCII name", [](const fs::path&, const fs::path&) { return true; }, true, "", "Zo\u00eb \u65e5\u672c.pcap"},
    };
    std::string notMade;  // rows this system or user cannot prepare
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch("tracefile");
        const fs::path at = std::string(c.name) == "missing folder" ? scratch.Path() / "none" / "t.pcap"
                            : c.at != nullptr ? scratch.Path() / fs::path(std::u8string(c.at, c.at + std::strlen(c.at)))
                                              : scratch.Path() / "t.pcap";
        const fs::path other = scratch.Path() / "other";
        if (!c.prepare(at, other)) {
            // Only a link or another owner may be beyond us; anything else is a fault of the test.
            const std::string name = c.name;
            if (name.find("symbolic link") == std::string::npos && name.find("another user") == std::string::npos) {
                ADD_FAILURE() << "could not prepare the row";
            } else {
                notMade += std::string(notMade.empty() ? "" : ", ") + c.name;
            }
            continue;
        }
        const bool wasFile = fs::symlink_status(at).type() == fs::file_type::regular;
        const std::string before = wasFile ? Contents(at) : "";
        SetRunInputs(c.otherIsInput ? std::vector<std::string>{Utf8(other)} : std::vector<std::string>{});
        std::string error;
        const UsbApi* traced = StartUsbTrace(testing::VirtualUsb(), Utf8(at), &error);
        StopUsbTrace();
        SetRunInputs({});
        EXPECT_EQ(traced != nullptr, c.written) << error;
        if (c.written) {
            EXPECT_EQ(fs::symlink_status(at).type(), fs::file_type::regular);
            if (kOwnerOnlyMode) {
                EXPECT_EQ(fs::status(at).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
            }
            EXPECT_EQ(fs::file_size(at), 24u);  // the pcap file header alone, nothing of an older file after it
            if (testing::kTsharkRuns) {
                const auto t = Tshark(scratch, Utf8(at), "", {"frame.number"}, false);
                EXPECT_EQ(t.exitCode, 0);  // a capture, with no record yet
                EXPECT_TRUE(t.rows.empty());
            }
        } else {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
            if (wasFile) {
                EXPECT_EQ(Contents(at), before) << "a refused file is left as it was";
            }
            if (fs::is_regular_file(other)) {
                std::ifstream in(other);
                std::string text;
                std::getline(in, text);
                EXPECT_EQ(text, "keep");
            } else if (fs::is_directory(other)) {
                EXPECT_TRUE(fs::is_empty(other));  // nothing written into the folder linked to
            } else {
                EXPECT_FALSE(fs::exists(other));
            }
        }
        // No temporary file of the trace's left beside it.
        for (const auto& entry : fs::directory_iterator(scratch.Path()))
            EXPECT_NE(entry.path().filename().string().rfind(".tessaly-", 0), 0u) << entry.path();
    }
    // mingw's std::filesystem makes no symbolic links, Wine makes no reparse points, and only
    // root gives a file to another user.
    if (!notMade.empty()) GTEST_SKIP() << "not run here: " << notMade;
}

// A run killed while it waits for a reply keeps every earlier transfer whole and the read it waits
// in: the records the trace holds back to save system calls are in the file before any call
// that can block.
TEST(TraceFile, EverythingBeforeAWaitIsInTheFile) {
    TracedSession s;
    s.splicer->SetHistorySize(1500);  // the header and three blocks
    std::vector<std::string> atEachRead;
    g_beforeRead = [&] { atEachRead.push_back(testing::BulkRecords(s.path)); };
    std::vector<uint8_t> data(1500);
    const TransferResult r = RunReadTransfer(*s.link, kHistoryRead, 0, data);
    g_beforeRead = nullptr;
    s.End();
    EXPECT_EQ(r.status, TransferStatus::Ok);
    ASSERT_EQ(atEachRead.size(), 4u);
    std::string before;
    for (const std::string& seen : atEachRead) {
        EXPECT_EQ(seen, before + "S02 C02 S81");
        before += "S02 C02 S81 C81 ";
    }
    EXPECT_EQ(testing::BulkRecords(s.path) + " ", before);
}

// The last reply's record, which waits for the next request, reaches the file by itself when no
// request follows: a run that hangs or is killed after a reply still shows the reply.
TEST(TraceFile, AReplyWithNothingAfterItReachesTheFile) {
    TracedSession s;
    s.splicer->SetHistorySize(600);
    std::vector<uint8_t> data(600);
    ASSERT_EQ(RunReadTransfer(*s.link, kHistoryRead, 0, data).status, TransferStatus::Ok);
    const auto written = [&] {
        const std::string records = testing::BulkRecords(s.path);
        return records.size() >= 3 && records.compare(records.size() - 3, 3, "C81") == 0;
    };
    // A bound that only keeps a broken flusher from hanging the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!written() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(written()) << testing::BulkRecords(s.path);
    s.End();
}

#ifndef _WIN32
using ::tessaly::testing::FileSizeLimit;

// A write that fails part-way (the disk full) ends the trace at its last whole record, with one
// warning line; the download itself goes on to its end.
TEST(TraceFile, AFullDiskEndsTheTraceAtItsLastWholeRecord) {
    TracedSession s;
    s.splicer->SetHistorySize(20000);
    std::vector<uint8_t> data(20000);
    ::testing::internal::CaptureStderr();
    TransferResult r;
    {
        const FileSizeLimit limit(10000);  // not a record boundary
        r = RunReadTransfer(*s.link, kHistoryRead, 0, data);
    }
    s.End();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, TransferStatus::Ok);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("warning: the USB trace " + s.path + " stops here: "), std::string::npos) << err;
    EXPECT_GT(fs::file_size(s.path), 5000u);
    EXPECT_LE(fs::file_size(s.path), 10000u);
    EXPECT_TRUE(WholeRecords(s.path)) << fs::file_size(s.path) << " bytes";
    if (testing::kTsharkRuns) {
        const auto t = Tshark(s.scratch, s.path, "", {"frame.number"}, false);
        EXPECT_EQ(t.exitCode, 0);
        EXPECT_GT(t.rows.size(), 10u);
    }
}
#endif

}  // namespace
}  // namespace tessaly
