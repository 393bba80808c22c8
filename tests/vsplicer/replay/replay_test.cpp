// Every trace in tests/traces replayed against today's tessaly-cli: the program must make the
// recorded requests in the recorded order, take the recorded replies to the recorded ending, and
// leave no recorded transfer unasked. A trace from a real splicer joins the same way: NAME.pcap
// beside NAME.args. Then what a replay does with a request that differs from its record, and
// with a recorded unplug.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli_run.h"
#include "link/lib_usb.h"
#include "link/read_transfer.h"
#include "scratch_folder.h"
#include "link/usb_trace.h"
#include "virtual_usb.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::ScratchFolder;

struct Recorded {
    std::string name;
    std::vector<std::string> args;  // with @SCRATCH@ and @FILES@ still in them
    int exitCode = -1;
};

void PrintTo(const Recorded& r, std::ostream* os) { *os << r.name; }

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The traces with their .args files, by name.
std::vector<Recorded> Traces() {
    std::vector<Recorded> traces;
    for (const fs::directory_entry& e : fs::directory_iterator(TESSALY_TRACES)) {
        if (e.path().extension() != ".pcap") continue;
        Recorded r;
        r.name = e.path().stem().string();
        std::ifstream args(fs::path(e.path()).replace_extension(".args"));
        for (std::string line; std::getline(args, line);) {
            if (line.rfind("args:", 0) == 0) r.args = Words(line.substr(5));
            if (line.rfind("exit:", 0) == 0) r.exitCode = std::stoi(line.substr(5));
        }
        traces.push_back(std::move(r));
    }
    std::sort(traces.begin(), traces.end(), [](const Recorded& a, const Recorded& b) { return a.name < b.name; });
    return traces;
}

struct Ending {
    int exitCode;
    std::string err;
};

Ending Replay(const Recorded& trace, const std::string& pcap, const ScratchFolder& scratch) {
    std::vector<std::string> argv{testing::CliProgram()};
    for (std::string w : trace.args) {
        w = std::regex_replace(w, std::regex("@SCRATCH@"), scratch.Path().string());
        argv.push_back(std::regex_replace(w, std::regex("@FILES@"), std::string(TESSALY_TRACES) + "/files"));
    }
    testing::Environment environment = testing::SplicerEnvironment("replay=" + pcap);
    environment.emplace_back(testing::kTempFolderVariable, scratch.Path().string());
    ChildProcess child(argv, environment);
    EXPECT_TRUE(child.Started());
    const int code = child.Wait();
    return {code, child.Err()};
}

class RecordedTrace : public ::testing::TestWithParam<Recorded> {};

TEST_P(RecordedTrace, ReplaysToItsRecordedEnd) {
    const Recorded& trace = GetParam();
    ASSERT_FALSE(trace.args.empty()) << trace.name << ".args names no arguments";
    ScratchFolder scratch("replay");
    // The test's name holds a '/': still one folder, so that removing it leaves nothing behind.
    // (Windows gives the temporary folder with its separator last: compared as a parent.)
    EXPECT_EQ(scratch.Path().parent_path(), (fs::temp_directory_path() / "x").parent_path());
    const Ending run = Replay(trace, std::string(TESSALY_TRACES) + "/" + trace.name + ".pcap", scratch);
    EXPECT_EQ(run.exitCode, trace.exitCode) << run.err;
    EXPECT_EQ(run.err.find("replay:"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Traces, RecordedTrace, ::testing::ValuesIn(Traces()),
                         [](const ::testing::TestParamInfo<Recorded>& param) {
                             std::string name;
                             for (const char c : param.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(Traces, EachFlowIsRecorded) {
    std::vector<std::string> names;
    for (const Recorded& t : Traces()) names.push_back(t.name);
    for (const char* flow : {"info", "history", "image", "upload-two-files", "upload-package", "upload-lost-reply",
                             "unplug-mid-upload"})
        EXPECT_NE(std::find(names.begin(), names.end(), flow), names.end()) << flow;
}

// The records of a classic pcap file, as offsets of their data, for tests that change a byte.
struct PcapRecord {
    size_t data;
    size_t size;
};
std::vector<PcapRecord> PcapRecords(const std::vector<char>& file) {
    std::vector<PcapRecord> records;
    for (size_t at = 24; at + 16 <= file.size();) {
        uint32_t caplen;
        std::memcpy(&caplen, file.data() + at + 8, 4);
        records.push_back({at + 16, caplen});
        at += 16 + caplen;
    }
    return records;
}

std::string Hex(const char* bytes, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", static_cast<unsigned char>(bytes[i]));
        s += b;
    }
    return s;
}

// One byte of one recorded request changed: the replay stops at that record, names it as
// Wireshark numbers it, with the recorded and the actual bytes, and answers nothing more, so
// the download fails.
TEST(Replay, ARequestThatDiffersFromTheRecordIsReportedAndAnsweredWithNothing) {
    ScratchFolder scratch("replay");
    const Recorded history = [] {
        for (const Recorded& t : Traces())
            if (t.name == "history") return t;
        return Recorded{};
    }();
    ASSERT_EQ(history.exitCode, 0);
    std::ifstream in(std::string(TESSALY_TRACES) + "/history.pcap", std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second data request of the history: a bulk OUT submission (type 'S', endpoint 0x02)
    // carrying 16 bytes whose block number is 2.
    size_t changedRecord = 0, at = 0;
    const std::vector<PcapRecord> records = PcapRecords(file);
    for (size_t i = 0; i < records.size() && changedRecord == 0; ++i) {
        const char* r = file.data() + records[i].data;
        if (records[i].size == 64 + 16 && r[8] == 'S' && r[9] == 3 && r[10] == 0x02 && r[64 + 5] == 2 &&
            r[64 + 2] == 3) {
            changedRecord = i + 1;
            at = records[i].data + 64;
        }
    }
    ASSERT_NE(changedRecord, 0u);
    const std::string actual = Hex(file.data() + at, 16);
    file[at + 7] = static_cast<char>(file[at + 7] ^ 0x01);  // the offset's low byte
    const std::string expected = Hex(file.data() + at, 16);
    const std::string changed = (scratch.Path() / "changed.pcap").string();
    std::ofstream(changed, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));

    const Ending run = Replay(history, changed, scratch);
    EXPECT_EQ(run.exitCode, 15) << run.err;  // "Receive data failed."
    EXPECT_NE(run.err.find("TESSALY_VSPLICER: replay: record " + std::to_string(changedRecord) + ": expected " +
                           expected + ", got " + actual + "\n"),
              std::string::npos)
        << run.err;
    // Reported once: what follows is silence, not a second complaint.
    size_t reports = 0;
    for (size_t p = run.err.find("replay:"); p != std::string::npos; p = run.err.find("replay:", p + 1)) ++reports;
    EXPECT_EQ(reports, 1u) << run.err;
}

Recorded TraceNamed(const std::string& name) {
    for (const Recorded& t : Traces())
        if (t.name == name) return t;
    return Recorded{};
}

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A record of the capture (its 16-byte pcap header and its data) as it stands in the file.
std::vector<char> RecordBytes(const std::vector<char>& file, const PcapRecord& r) {
    return std::vector<char>(file.begin() + static_cast<std::ptrdiff_t>(r.data - 16),
                             file.begin() + static_cast<std::ptrdiff_t>(r.data + r.size));
}

bool IsBulk(const std::vector<char>& file, const PcapRecord& r) { return r.size >= 64 && file[r.data + 9] == 3; }

// Captures changed in ways the replay must pass over: the history trace still replays to its
// recorded end, nothing reported, nothing left "not asked for".
TEST(Replay, WhatIsNotTheFollowedDevicesWholeTransfersIsPassedOver) {
    const Recorded history = TraceNamed("history");
    ASSERT_EQ(history.exitCode, 0);
    const std::vector<char> file = FileBytes(std::string(TESSALY_TRACES) + "/history.pcap");
    const std::vector<PcapRecord> records = PcapRecords(file);
    ASSERT_GT(records.size(), 10u);
    struct Case {
        const char* name;
        std::function<std::vector<char>()> edit;
    } const cases[] = {
        // The run was killed while it waited for a reply: that submission never completed.
        {"last submission with no completion", [&] {
             std::vector<char> out = file;
             for (auto r = records.rbegin(); r != records.rend(); ++r) {
                 if (!IsBulk(file, *r) || file[r->data + 8] != 'S' || file[r->data + 10] != char(0x81)) continue;
                 std::vector<char> submit = RecordBytes(file, *r);
                 submit[16] = static_cast<char>(submit[16] ^ 0x55);  // an URB id of its own
                 out.insert(out.end(), submit.begin(), submit.end());
                 break;
             }
             return out;
         }},
        // A capture of the whole bus: after each of the splicer's bulk records, the same from
        // another device (another device number, URB ids of their own).
        {"another device's records between the splicer's", [&] {
             std::vector<char> out(file.begin(), file.begin() + 24);
             for (const PcapRecord& r : records) {
                 const std::vector<char> own = RecordBytes(file, r);
                 out.insert(out.end(), own.begin(), own.end());
                 if (!IsBulk(file, r)) continue;
                 std::vector<char> other = own;
                 other[16 + 11] = static_cast<char>(other[16 + 11] + 1);
                 other[16 + 7] = static_cast<char>(other[16 + 7] ^ 0x40);
                 out.insert(out.end(), other.begin(), other.end());
             }
             return out;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch("replay");
        const std::vector<char> edited = c.edit();
        ASSERT_GT(edited.size(), file.size());
        const std::string pcap = (scratch.Path() / "edited.pcap").string();
        std::ofstream(pcap, std::ios::binary).write(edited.data(), static_cast<std::streamsize>(edited.size()));
        const Ending run = Replay(history, pcap, scratch);
        EXPECT_EQ(run.exitCode, history.exitCode) << run.err;
        EXPECT_EQ(run.err.find("replay:"), std::string::npos) << run.err;
    }
}

#ifndef _WIN32
// A FIFO named as the capture is refused at once, with the reason, rather than waited on.
TEST(Replay, AFifoIsRefusedRatherThanWaitedOn) {
    ScratchFolder scratch("replay");
    const std::string fifo = (scratch.Path() / "capture.pcap").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const testing::RunOutcome r =
        testing::RunCli({"info"}, testing::SplicerEnvironment("replay=" + fifo), {}, std::chrono::seconds(20));
    EXPECT_NE(r.exitCode, -1) << "the run waited on the FIFO";
    EXPECT_NE(r.err.find("TESSALY_VSPLICER: replay: cannot read " + fifo + ": not a regular file\n"), std::string::npos)
        << r.err;
}
#endif

// A download cut by an unplug, recorded in-process, then replayed: the replay ends the same way
// at the same place, and the splicer is gone from the bus as an unplugged one is.
TEST(Replay, ARecordedUnplugReplaysAsAnUnplug) {
    ScratchFolder scratch("replay");
    const std::string pcap = (scratch.Path() / "unplug.pcap").string();
    auto& bus = vsplicer::Bus::Instance();
    std::vector<uint8_t> data(3000);
    TransferResult recorded;
    {
        bus.Reset();
        bus.AddBus();
        auto splicer = std::make_shared<vsplicer::Splicer>();
        splicer->SetHistorySize(data.size());
        splicer->Arm({vsplicer::Fault::Kind::Unplug, 3});  // after the second data request
        bus.Plug(0, splicer);
        std::string error;
        const UsbApi* traced = StartUsbTrace(testing::VirtualUsb(), pcap, &error);
        ASSERT_NE(traced, nullptr) << error;
        CLibUSB link(*traced);
        link.Init();
        ASSERT_NE(link.OpenDevice(link.FindDevice()), nullptr);
        recorded = RunReadTransfer(link, kHistoryRead, 0, data);
        link.CloseDevice();
        StopUsbTrace();
    }
    ASSERT_EQ(recorded.status, TransferStatus::DataFailed);
    ASSERT_EQ(recorded.received, 504u);

    bus.Reset();
    bus.AddBus();
    auto replaying = std::make_shared<vsplicer::Splicer>();
    std::string error;
    ASSERT_TRUE(replaying->LoadReplay(pcap, &error)) << error;
    bus.Plug(0, replaying);
    CLibUSB link(testing::VirtualUsb());
    link.Init();
    ASSERT_NE(link.OpenDevice(link.FindDevice()), nullptr);
    std::vector<uint8_t> again(data.size());
    const TransferResult replayed = RunReadTransfer(link, kHistoryRead, 0, again);
    EXPECT_EQ(replayed.status, recorded.status);
    EXPECT_EQ(replayed.received, recorded.received);
    EXPECT_TRUE(std::equal(again.begin(), again.begin() + 504, data.begin()));
    EXPECT_EQ(link.FindDevice(), nullptr);
    link.CloseDevice();
    bus.Reset();
}

}  // namespace
}  // namespace tessaly
