// The upload worker against the virtual splicer: what goes on the wire, what the splicer keeps,
// how bad replies, time-outs and unplugs end a file or the run, and what is drawn.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "base/bytes.h"
#include "case_name.h"
#include "link/device_identity.h"
#include "firmware/firmware_texts.h"
#include "link/read_transfer.h"
#include "scratch_folder.h"
#include "upload_support.h"
#include "virtual_usb.h"

namespace tessaly {
namespace {

using testing::AttachedSplicer;
using testing::Bytes;
using testing::Pattern;
using testing::RecordingCanvas;
using testing::RecordingHost;
using testing::ScratchFolder;
using vsplicer::Fault;

struct Wire {
    std::vector<Bytes> starts;  // start packets, whole frames
    int dataPackets = 0;
    int zeroLength = 0;
    size_t largestPacket = 0;
};

Wire Classify(const vsplicer::Splicer& splicer) {
    Wire w;
    for (const Bytes& r : splicer.Requests()) {
        w.largestPacket = std::max(w.largestPacket, r.size());
        if (r.empty()) {
            ++w.zeroLength;
        } else if (r.size() >= 7 && r[2] == 2 && GetLe16(&r[5]) == 0) {
            w.starts.push_back(r);
        } else if (r.size() >= 7 && r[2] == 2) {
            ++w.dataPackets;
        }
    }
    return w;
}

class UploadTest : public ::testing::Test {
protected:
    AttachedSplicer s;
    ScratchFolder dir;
    RecordingCanvas canvas;
    CUploadPicture picture{canvas};
    RecordingHost host;

    UploadTest() { s.splicer->ClearRequests(); }

    UploadResult Upload(const std::vector<std::string>& paths, bool packageMode = false,
                        int ackTimeoutMs = kAckTimeoutMs) {
        return testing::RunUpload(s.link, paths, packageMode, {picture, host, nullptr, ackTimeoutMs});
    }
};

// The job events of a run, one line each, in order.
struct EventLines final : JobObserver {
    std::vector<std::string> lines;
    void JobStarted(JobKind kind) override {
        lines.push_back(kind == JobKind::FirmwarePackage ? "started package" : "started files");
    }
    void ItemListed(int index, const std::string& name) override {
        lines.push_back("listed " + std::to_string(index) + " " + name);
    }
    void ItemStarted(const JobItem& item) override {
        lines.push_back("item " + std::to_string(item.index) + "/" + std::to_string(item.count) + " " + item.name +
                        " " + std::to_string(item.size) + " code " + std::to_string(item.code));
    }
    void Progress(int index, uint64_t done, uint64_t total) override {
        lines.push_back("progress " + std::to_string(index) + " " + std::to_string(done) + "/" + std::to_string(total));
    }
    void ItemEnded(int index, int, bool failed) override {
        lines.push_back("ended " + std::to_string(index) + (failed ? " given up" : ""));
    }
    void Message(JobText, const std::string& text) override { lines.push_back("message " + text); }
    void JobEnded(JobStatus status) override {
        const char* names[] = {"done", "failed", "cancelled", "stopped"};
        lines.push_back(std::string("job ") + names[static_cast<int>(status)]);
    }
};

// No reply to the first `count` reads.
std::vector<Fault> NoReplies(int count) {
    std::vector<Fault> faults;
    for (int i = 1; i <= count; ++i) faults.push_back({Fault::Kind::NoReply, i, 0, 0});
    return faults;
}

TEST_F(UploadTest, EventsOfARunInOrder) {
    struct Case {
        const char* what;
        std::vector<Fault> faults;
        std::vector<std::string> events;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"two files sent", {},
         {"started files", "listed 0 R8V1", "listed 1 MLO", "item 0/2 R8V1 10 code 172", "progress 0 10/10", "ended 0",
          "item 1/2 MLO 600 code 171", "progress 1 504/600", "progress 1 600/600", "ended 1", "message Complete.",
          "job done"},
         {}},
        {"unplugged after the first file's data block", {{Fault::Kind::Unplug, 2, 0, 0}},
         {"started files", "listed 0 R8V1", "listed 1 MLO", "item 0/2 R8V1 10 code 172", "progress 0 10/10",
          "job failed"},
         {kTextNotConnected}},
        // Ten silent replies to the first file (and the one its last zero-length packet asks
        // for again): its end says so, and the next file still goes.
        {"the first file given up", NoReplies(11),
         {"started files", "listed 0 R8V1", "listed 1 MLO", "item 0/2 R8V1 10 code 172", "ended 0 given up",
          "item 1/2 MLO 600 code 171", "progress 1 504/600", "progress 1 600/600", "ended 1",
          std::string("message ") + kTextTimeout, "job failed"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttachedSplicer fresh;
        for (const Fault& f : c.faults) fresh.splicer->Arm(f);
        RecordingHost h;
        EventLines events;
        testing::RunUpload(fresh.link, {dir.Write("R8V1", Pattern(10)), dir.Write("MLO", Pattern(600))}, false,
                           {events, h});
        EXPECT_EQ(events.lines, c.events);
        EXPECT_EQ(h.Messages(), c.messages);
    }
}

// The caller's token: a stop that came before the run is seen before the first packet.
TEST_F(UploadTest, AStoppedRunEndsWithItsStopEvent) {
    EventLines events;
    StopToken stop;
    stop.RequestStop();
    EXPECT_EQ(testing::RunUpload(s.link, {dir.Write("MLO", Pattern(2000))}, false, {events, host, &stop}).outcome,
              UploadOutcome::Stopped);
    EXPECT_TRUE(s.splicer->Requests().empty());
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{"started files", "listed 0 MLO", "item 0/1 MLO 2000 code 171", "job stopped"}));
    EXPECT_EQ(host.Messages(), std::vector<std::string>{kTextStopped});
}

TEST_F(UploadTest, StartPacketOfMloOf1000Bytes) {
    Upload({dir.Write("MLO", Pattern(1000))});
    const Wire w = Classify(*s.splicer);
    ASSERT_EQ(w.starts.size(), 1u);
    EXPECT_EQ(w.starts[0], (Bytes{0xFE, 0xEF, 0x02, 0x07, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00,
                                  0xAB, 0x45}));
}

// Which files reach the splicer, in which order, with which kind code, and that every byte
// arrives in its place.
TEST_F(UploadTest, FilesReachTheSplicerBlockByBlock) {
    struct File {
        const char* name;
        size_t size;
    };
    struct Sent {
        const char* name;
        uint8_t kind;
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        std::vector<Sent> sent;
        int dataPackets;
        UploadOutcome outcome;
    };
    const Case cases[] = {
        {"empty file: announced, no data packet", {{"MLO", 0}}, {{"MLO", 0xAB}}, 0,
         UploadOutcome::Complete},
        {"1008 bytes: two full blocks, no empty one", {{"MLO", 1008}}, {{"MLO", 0xAB}}, 2,
         UploadOutcome::Complete},
        {"one byte past a block", {{"R8V4", 505}}, {{"R8V4", 0xAF}}, 2, UploadOutcome::Complete},
        {"near-miss names dropped", {{"mlo", 10}, {"MLO.bin", 10}, {"MLO", 10}}, {{"MLO", 0xAB}},
         1, UploadOutcome::Complete},
        {"Nand_ form keeps its kind code", {{"Nand_R8V2", 600}}, {{"Nand_R8V2", 0xAD}}, 2,
         UploadOutcome::Complete},
        {"two files of one kind, both in order", {{"MLO", 700}, {"Nand_MLO", 300}},
         {{"MLO", 0xAB}, {"Nand_MLO", 0xAB}}, 3, UploadOutcome::Complete},
        {"257 blocks: block numbers past one byte", {{"R8V2", 257 * 504}}, {{"R8V2", 0xAD}}, 257,
         UploadOutcome::Complete},
        {"list order, not kind order", {{"a.txt", 5}, {"R8V1", 2000}, {"MLO", 1}},
         {{"R8V1", 0xAC}, {"MLO", 0xAB}}, 5, UploadOutcome::Complete},
        {"no firmware name at all", {{"a.txt", 5}, {"firmware.bin", 5}}, {}, 0,
         UploadOutcome::InvalidFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttachedSplicer fresh;
        ScratchFolder scratch;
        std::vector<std::string> paths;
        std::map<std::string, Bytes> contents;
        uint8_t seed = 1;
        for (const File& f : c.files) {
            contents[f.name] = Pattern(f.size, seed++);
            paths.push_back(scratch.Write(f.name, contents[f.name]));
        }
        const UploadResult r = testing::RunUpload(fresh.link, paths, false, {picture, host});
        EXPECT_EQ(r.outcome, c.outcome);

        const auto received = fresh.splicer->ReceivedFiles();
        ASSERT_EQ(received.size(), c.sent.size());
        for (size_t i = 0; i < c.sent.size(); ++i) {
            const Bytes& want = contents[c.sent[i].name];
            EXPECT_EQ(received[i].kind, c.sent[i].kind) << c.sent[i].name;
            EXPECT_EQ(received[i].size, want.size()) << c.sent[i].name;
            EXPECT_TRUE(received[i].complete) << c.sent[i].name;
            EXPECT_EQ(received[i].data, want) << c.sent[i].name;
        }
        const Wire w = Classify(*fresh.splicer);
        EXPECT_EQ(w.dataPackets, c.dataPackets);
        EXPECT_EQ(w.zeroLength, 0);
        EXPECT_LE(w.largestPacket, 512u);
    }
}

// Each data packet carries the next block number and the next 504 bytes of the file.
TEST_F(UploadTest, DataPacketsCarryConsecutiveBlocksOfTheFile) {
    const Bytes file = Pattern(3 * 504 + 17);
    Upload({dir.Write("R8V3", file)});
    std::vector<Bytes> data;
    for (const Bytes& r : s.splicer->Requests())
        if (r.size() > 7 && GetLe16(&r[5]) != 0) data.push_back(r);
    ASSERT_EQ(data.size(), 4u);
    for (size_t i = 0; i < data.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t n = std::min<size_t>(504, file.size() - 504 * i);
        EXPECT_EQ(GetLe16(&data[i][3]), n + 2);  // length field
        EXPECT_EQ(GetLe16(&data[i][5]), i + 1);  // block number
        EXPECT_EQ(Bytes(data[i].begin() + 7, data[i].end() - 1),
                  Bytes(file.begin() + static_cast<long>(504 * i),
                        file.begin() + static_cast<long>(504 * i + n)));
    }
}

// Bad acknowledgements: each answered by a zero-length packet; nine per file are tolerated and
// the tenth gives the file up. A file of 12 blocks sees 13 acknowledgements when all is well;
// the splicer repeats its last acknowledgement after a zero-length packet.
TEST_F(UploadTest, BadRepliesAndTheirBudget) {
    using K = Fault::Kind;
    struct Case {
        const char* what;
        std::vector<Fault> faults;
        UploadOutcome outcome;
        int zeroLength;
    };
    auto every = [](K kind, std::initializer_list<int> at, int length = 0, int value = 0) {
        std::vector<Fault> out;
        for (int a : at) out.push_back({kind, a, length, value});
        return out;
    };
    const Case cases[] = {
        {"bad checksum", every(K::BadChecksum, {2}), UploadOutcome::Complete, 1},
        {"17 bytes", every(K::LongReply, {3}, 1), UploadOutcome::Complete, 1},
        {"15 bytes", every(K::ShortReply, {3}, 15), UploadOutcome::Complete, 1},
        {"nothing arrives", every(K::NoReply, {1}), UploadOutcome::Complete, 1},
        {"start acknowledged with block 1", every(K::WrongEcho, {1}, 0, 1),
         UploadOutcome::Complete, 1},
        {"block 1 acknowledged as block 257", every(K::WrongEcho, {2}, 0, 257),
         UploadOutcome::Complete, 1},
        {"block 1 acknowledged under another command", every(K::WrongCommand, {2}, 0, 3),
         UploadOutcome::Complete, 1},
        {"nine spread over the file", every(K::BadChecksum, {1, 3, 5, 7, 9, 11, 13, 15, 17}),
         UploadOutcome::Complete, 9},
        {"ten give the file up", every(K::BadChecksum, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}),
         UploadOutcome::Timeout, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttachedSplicer fresh;
        ScratchFolder scratch;
        for (const Fault& f : c.faults) fresh.splicer->Arm(f);
        const Bytes file = Pattern(12 * 504);
        const UploadResult r = testing::RunUpload(fresh.link, {scratch.Write("MLO", file)}, false, {picture, host});
        EXPECT_EQ(r.outcome, c.outcome);
        const Wire w = Classify(*fresh.splicer);
        EXPECT_EQ(w.zeroLength, c.zeroLength);
        const auto received = fresh.splicer->ReceivedFiles();
        ASSERT_EQ(received.size(), 1u);
        if (c.outcome == UploadOutcome::Complete) {
            EXPECT_EQ(received[0].data, file);
            EXPECT_EQ(EndingText(r), kTextComplete);
        } else {
            EXPECT_FALSE(received[0].complete);
            EXPECT_EQ(EndingText(r), kTextTimeout);
        }
    }
}

TEST_F(UploadTest, FileGivenUpStillLetsTheNextOneGoButTheRunSaysTimeout) {
    // Eleven silent replies: the ten the first file reads, and the repeat its last
    // zero-length packet asks for.
    for (int i = 1; i <= 11; ++i) s.splicer->Arm({Fault::Kind::NoReply, i, 0, 0});
    const Bytes second = Pattern(900, 7);
    const UploadResult r =
        Upload({dir.Write("MLO", Pattern(900)), dir.Write("R8V1", second)});
    EXPECT_EQ(r.outcome, UploadOutcome::Timeout);
    EXPECT_EQ(EndingText(r), kTextTimeout);
    EXPECT_EQ(r.filesGivenUp, 1);
    EXPECT_EQ(r.filesSent, 1);
    const auto received = s.splicer->ReceivedFiles();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[0].data.empty());
    EXPECT_EQ(received[1].data, second);
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(UploadTest, SilentSplicerGivesTheFileUpAndNeverHangs) {
    s.splicer->SetSilentAfterBlock(2);
    const UploadResult r = Upload({dir.Write("MLO", Pattern(5 * 504))});
    EXPECT_EQ(r.outcome, UploadOutcome::Timeout);
    EXPECT_EQ(Classify(*s.splicer).zeroLength, 10);
    EXPECT_EQ(s.splicer->ReceivedFiles().at(0).data.size(), 2u * 504);  // nothing after block 2
}

// A splicer erasing its flash answers the start packet late: within the bound the file goes
// through; beyond it every read runs out, counts as bad, and the run ends instead of hanging.
TEST_F(UploadTest, LateStartAcknowledgement) {
    const Bytes file = Pattern(1500);
    s.splicer->SetStartAckDelay(std::chrono::milliseconds(1000));
    UploadResult r = Upload({dir.Write("MLO", file)});
    EXPECT_EQ(r.outcome, UploadOutcome::Complete);
    EXPECT_EQ(s.splicer->ReceivedFiles().at(0).data, file);

    AttachedSplicer slow;
    slow.splicer->SetStartAckDelay(std::chrono::seconds(120));
    r = testing::RunUpload(slow.link, {dir.Write("R8V1", file)}, false, {picture, host, nullptr, /*ackTimeoutMs=*/20});
    EXPECT_EQ(r.outcome, UploadOutcome::Timeout);
    EXPECT_EQ(Classify(*slow.splicer).zeroLength, 10);
}

// However the splicer leaves (the bus kills the handle mid-file, the cable is pulled while the
// worker waits, the monitor closes the link), the run ends with the message and the tab
// control is enabled again; no closing text is drawn.
TEST_F(UploadTest, SplicerLeavingEndsTheRun) {
    enum class How { UnplugFault, PullWhileWaiting, MonitorCloses };
    struct Case {
        const char* what;
        How how;
    };
    const Case cases[] = {
        {"handle dies after the third packet", How::UnplugFault},
        {"cable pulled during the start acknowledgement", How::PullWhileWaiting},
        {"monitor closes the link", How::MonitorCloses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttachedSplicer fresh;
        RecordingHost h;
        RecordingCanvas cv;
        CUploadPicture pic{cv};
        if (c.how == How::UnplugFault) fresh.splicer->Arm({Fault::Kind::Unplug, 3, 0, 0});
        if (c.how == How::PullWhileWaiting) fresh.splicer->SetStartAckDelay(std::chrono::seconds(60));
        // The monitor closes the link between two exchanges: here, right after block 2.
        struct MonitorClosing final : JobObserver {
            CLibUSB& link;
            explicit MonitorClosing(CLibUSB& l) : link(l) {}
            void Progress(int, uint64_t sent, uint64_t) override {
                if (sent == 1008) link.CloseDevice();
            }
        } closing{fresh.link};
        JobObserver& observer = c.how == How::MonitorCloses ? static_cast<JobObserver&>(closing)
                                                            : static_cast<JobObserver&>(pic);
        const std::vector<std::string> paths = {dir.Write("MLO", Pattern(5000)), dir.Write("R8V1", Pattern(10))};
        std::future<UploadResult> run = std::async(std::launch::async, [&] {
            return testing::RunUpload(fresh.link, paths, false, {observer, h});
        });
        if (c.how == How::PullWhileWaiting) {
            // Pulled once the start packet is out; the late acknowledgement never comes.
            while (fresh.splicer->Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            vsplicer::Bus::Instance().Unplug(fresh.deviceId);
        }
        const UploadResult r = run.get();
        EXPECT_EQ(r.outcome, UploadOutcome::NotConnected);
        EXPECT_EQ(h.Messages(), std::vector<std::string>{kTextNotConnected});
        for (const std::string& call : cv.Calls()) EXPECT_EQ(call.find("c255,0,0"), std::string::npos);
    }
}

TEST_F(UploadTest, NoSplicerAttached) {
    s.link.CloseDevice();
    const UploadResult r = Upload({dir.Write("MLO", Pattern(10))});
    EXPECT_EQ(r.outcome, UploadOutcome::NotConnected);
    EXPECT_TRUE(s.splicer->Requests().empty());
}

// Files the run cannot send end it with a message, and nothing claims to be complete.
TEST_F(UploadTest, FilesThatCannotBeSent) {
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(const ScratchFolder&)> make;
        UploadOutcome outcome;
        std::string message;
        size_t filesReceived;
    };
    const Case cases[] = {
        {"missing file after a good one",
         [](const ScratchFolder& d) { return std::vector<std::string>{d.Write("MLO", Pattern(10)), d.Utf8() + "/R8V1", d.Write("R8V2", Pattern(10))}; },
         UploadOutcome::AccessDenied, kTextAccessDenied, 1},
        {"a folder with a firmware name",
         [](const ScratchFolder& d) {
             std::filesystem::create_directory(d.Utf8() + "/MLO");
             return std::vector<std::string>{d.Utf8() + "/MLO"};
         },
         UploadOutcome::AccessDenied, "Error: MLO is a folder, not a file. Nothing was sent.", 0},
#ifndef _WIN32
        // Opening it would wait for a writer for good; refused before anything is sent.
        {"a FIFO with a firmware name, behind a file",
         [](const ScratchFolder& d) {
             const std::string fifo = d.Utf8() + "/R8V1";
             ::mkfifo(fifo.c_str(), 0600);
             return std::vector<std::string>{d.Write("MLO", Pattern(10)), fifo};
         },
         UploadOutcome::AccessDenied, "Error: R8V1 is a FIFO (named pipe), not a file. Nothing was sent.", 0},
#endif
        {"one block more than the block numbers carry, behind a small file",
         [](const ScratchFolder& d) {
             const std::string big = d.Write("R8V1", {});
             std::filesystem::resize_file(big, kMaxFirmwareFileBytes + 1);
             return std::vector<std::string>{d.Write("MLO", Pattern(10)), big};
         },
         UploadOutcome::FileTooLarge,
         "Error: R8V1 is too large for the splicer (at most 33029640 bytes). Nothing was sent.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttachedSplicer fresh;
        ScratchFolder scratch;
        RecordingHost h;
        const UploadResult r = testing::RunUpload(fresh.link, c.make(scratch), false, {picture, h});
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(h.Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(fresh.splicer->ReceivedFiles().size(), c.filesReceived);
    }
}

// The limit is the largest file 65,535 blocks carry: a file of exactly that size is announced in
// full (the run is stopped after its first block), one byte more is refused with nothing sent.
TEST_F(UploadTest, SizeLimitIsExact) {
    struct Case {
        uint64_t size;
        UploadOutcome outcome;
        size_t starts;
    };
    const Case cases[] = {
        {33029640, UploadOutcome::Stopped, 1},
        {33029641, UploadOutcome::FileTooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        AttachedSplicer fresh;
        ScratchFolder scratch;
        RecordingHost h;
        const std::string path = scratch.Write("R8V1", {});
        std::filesystem::resize_file(path, c.size);  // sparse: nothing of it is on the disk
        StopToken stop;
        struct StopAfterTheFirstBlock final : JobObserver {
            StopToken* stop = nullptr;
            void Progress(int, uint64_t, uint64_t) override { stop->RequestStop(); }
        } stopper;
        stopper.stop = &stop;
        EXPECT_EQ(testing::RunUpload(fresh.link, {path}, false, {stopper, h, &stop}).outcome, c.outcome);
        const Wire w = Classify(*fresh.splicer);
        ASSERT_EQ(w.starts.size(), c.starts);
        if (c.starts > 0) {
            EXPECT_EQ(GetLe32(&w.starts[0][7]), c.size);
        }
    }
}

// Another thread that wants the link while the worker waits for an acknowledgement (its data
// packet written, the reply not yet read) must wait for that exchange to end: were it let in,
// one of the two would read the other's reply.
TEST_F(UploadTest, CompetitorWaitsForTheExchangeInProgress) {
    enum class Competitor { IdentityQuery, HistoryRead };
    struct Case {
        const char* what;
        Competitor competitor;
    };
    const Case cases[] = {
        {"identity query", Competitor::IdentityQuery},
        {"history read", Competitor::HistoryRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttachedSplicer fresh;
        ScratchFolder scratch;
        fresh.splicer->SetHistorySize(800);
        const Bytes history = fresh.splicer->HistoryFile();
        const Bytes file = Pattern(3 * 504);
        // The lock that guards the link, for the competitor to try without waiting.
        std::recursive_mutex* const linkLock = fresh.link.LockExchange().mutex();

        DeviceIdentity identity;
        bool identified = false;
        Bytes data(history.size());
        TransferResult transfer;
        std::thread competitor;
        bool linkWasFree = false;
        int exchanges = 0;
        testing::TestRun run{picture, host};
        run.betweenWriteAndRead = [&] {
            if (++exchanges != 2) return;  // the first data packet; the start packet was the first
            std::promise<bool> tried;
            std::future<bool> result = tried.get_future();
            competitor = std::thread([&, tried = std::move(tried)]() mutable {
                const bool got = linkLock->try_lock();
                if (got) linkLock->unlock();
                tried.set_value(got);
                if (c.competitor == Competitor::IdentityQuery) identified = QueryDeviceInfo(fresh.link, identity);
                else transfer = RunReadTransfer(fresh.link, kHistoryRead, 0, data);
            });
            linkWasFree = result.get();
            // Nothing holds the link: the competitor's whole exchange runs here, before the read.
            if (linkWasFree) competitor.join();
        };
        const UploadResult r = testing::RunUpload(fresh.link, {scratch.Write("MLO", file)}, false, run);
        if (competitor.joinable()) competitor.join();

        EXPECT_FALSE(linkWasFree) << "another thread took the link inside the upload's exchange";
        EXPECT_EQ(r.outcome, UploadOutcome::Complete);
        EXPECT_EQ(Classify(*fresh.splicer).zeroLength, 0);
        EXPECT_EQ(fresh.splicer->ReceivedFiles().at(0).data, file);
        if (c.competitor == Competitor::IdentityQuery) {
            EXPECT_TRUE(identified);
            EXPECT_TRUE(identity.Identified());
        } else {
            EXPECT_EQ(transfer.status, TransferStatus::Ok);
            EXPECT_EQ(data, history);
        }
    }
}

// A file that shrinks while it is sent cannot deliver what its start packet promised.
TEST_F(UploadTest, FileCutShortDuringTheRunIsAReadError) {
    struct Truncator final : JobObserver {
        std::string path;
        void Progress(int, uint64_t sent, uint64_t) override {
            if (sent == 504) std::filesystem::resize_file(path, 70000);  // inside the second 64 KiB read
        }
    } truncator;
    truncator.path = dir.Write("MLO", Pattern(200000));
    const UploadResult r = testing::RunUpload(s.link, {truncator.path}, false, {truncator, host});
    EXPECT_EQ(r.outcome, UploadOutcome::ReadError);
    EXPECT_EQ(host.Messages(), std::vector<std::string>{"Error: MLO could not be read to its end."});
}

// The caller's token, requested from another thread while the run waits for an
// acknowledgement, ends the run at that exchange; the same link then serves a second run.
TEST_F(UploadTest, AStopFromAnotherThreadEndsTheRunAtItsNextExchange) {
    s.splicer->SetStartAckDelay(std::chrono::milliseconds(400));
    const std::string path = dir.Write("MLO", Pattern(2000));
    StopToken stop;
    std::thread stopper([&] {
        while (s.splicer->Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop.RequestStop();
    });
    const UploadResult r = testing::RunUpload(s.link, {path}, false, {picture, host, &stop});
    stopper.join();
    EXPECT_EQ(r.outcome, UploadOutcome::Stopped);
    EXPECT_EQ(host.Messages(), std::vector<std::string>{kTextStopped});
    EXPECT_EQ(Classify(*s.splicer).dataPackets, 0) << "a block went out after the stop";

    s.splicer->SetStartAckDelay({});
    EXPECT_EQ(Upload({path}).outcome, UploadOutcome::Complete);
}

TEST_F(UploadTest, EmptyListTouchesNothing) {
    const UploadResult r = Upload({});
    EXPECT_EQ(r.outcome, UploadOutcome::Empty);
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_TRUE(canvas.Calls().empty());
}

// The picture: rows, boxes and fills where they belong, the closing text in red.
TEST_F(UploadTest, PerFileRowsAndClosingText) {
    Upload({dir.Write("a.txt", Pattern(5)), dir.Write("R8V1", Pattern(504)),
            dir.Write("MLO", Pattern(1008))});
    const std::vector<std::string> want = {
        "rect 0,0,495,190 o240,240,240/0 f240,240,240",
        "present",
        "text 2,2 'R8V1' c100,100,100 b240,240,240",
        "rect 152,2,493,22 o204,204,204/2 f240,240,240",
        "present",
        "text 2,32 'MLO' c100,100,100 b240,240,240",
        "rect 152,32,493,52 o204,204,204/2 f240,240,240",
        "present",
        "rect 152,2,493,22 o204,204,204/0 f204,204,204",  // R8V1: one block, the whole bar
        "present",
        "rect 152,32,322,52 o204,204,204/0 f204,204,204",  // MLO: 152 + 341 * 504 / 1008
        "present",
        "rect 152,32,493,52 o204,204,204/0 f204,204,204",
        "present",
        "text 2,62 'Complete.' c255,0,0 b240,240,240",
        "present",
    };
    EXPECT_EQ(canvas.Calls(), want);
}

TEST_F(UploadTest, PackageModeFillsOneOverallBar) {
    const UploadResult r = Upload({dir.Write("MLO", Pattern(600)), dir.Write("readme.txt", Pattern(3)),
                                   dir.Write("R8V1", Pattern(10)), dir.Write("R8V2", Pattern(0))},
                                  true);
    EXPECT_EQ(r.outcome, UploadOutcome::Complete);
    const std::vector<std::string> want = {
        "rect 0,0,495,190 o240,240,240/0 f240,240,240",
        "present",
        "rect 2,2,493,22 o204,204,204/2 f240,240,240",
        "present",
        "rect 2,2,165,22 o204,204,204/0 f204,204,204",
        "present",
        "rect 2,2,329,22 o204,204,204/0 f204,204,204",
        "present",
        "rect 2,2,493,22 o204,204,204/0 f204,204,204",
        "present",
        "text 2,32 'Complete.' c255,0,0 b240,240,240",
        "present",
    };
    EXPECT_EQ(canvas.Calls(), want);
}

TEST_F(UploadTest, ClosingTextRowWhenNothingIsAccepted) {
    struct Case {
        bool packageMode;
        const char* closing;
    };
    for (const Case c : {Case{false, "text 2,2 'Error: Invalid file.' c255,0,0 b240,240,240"},
                         Case{true, "text 2,32 'Error: Invalid file.' c255,0,0 b240,240,240"}}) {
        RecordingCanvas cv;
        CUploadPicture pic{cv};
        EXPECT_EQ(testing::RunUpload(s.link, {dir.Write("firmware.bin", Pattern(5))}, c.packageMode, {pic, host}).outcome,
                  UploadOutcome::InvalidFile);
        const auto calls = cv.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], c.closing);
    }
}

}  // namespace
}  // namespace tessaly
