// The connection step and the connection monitor on the virtual bus. The monitor's wait is
// scripted: each test acts at chosen points between polls instead of sleeping two seconds a
// poll, so the order of what the status bar is told can be checked exactly.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "link/connection.h"
#include "platform/error_text.h"
#include "link/read_transfer.h"
#include "virtual_usb.h"

namespace tessaly {
namespace {

using testing::VirtualUsb;
using vsplicer::Bus;
using vsplicer::Fault;
using vsplicer::Splicer;
using Kind = Fault::Kind;
using Events = std::vector<std::string>;

const std::string kConnected = "Connected.    SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0";
const Events kShownAtStart = {"icon grey", "text Not connected."};

// What the status bar was told, in order. Calls may come from the monitor's thread.
class RecordingSink final : public StatusSink {
public:
    void SetIcon(Icon icon) override {
        Add(icon == Icon::Connected ? "icon green" : "icon grey");
    }
    void SetText(const std::string& text) override { Add("text " + text); }
    Events Taken() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    void Add(std::string e) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(e));
    }
    mutable std::mutex m_mutex;
    Events m_events;
};

// Returns at once; before each step it runs the test's script with the step's number
// (counted from 1). Steps (p - 1) * 20 + 1 to p * 20 follow poll p.
class ScriptedWait final : public MonitorWait {
public:
    std::function<void(int step)> script;
    std::vector<std::chrono::milliseconds> asked;

    void Sleep(std::chrono::milliseconds step) override {
        asked.push_back(step);
        if (script) script(static_cast<int>(asked.size()));
    }
    static int FirstStepAfterPoll(int poll) { return (poll - 1) * kMonitorStepsPerPoll + 1; }
};

// A one-way latch with a deadline, so that a test whose other thread is stuck reports a
// failure instead of hanging.
class Latch {
public:
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    bool Wait(std::chrono::seconds deadline = std::chrono::seconds(30)) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bus::Instance().Reset();
        Bus::Instance().AddBus();
        link.Init();
    }
    void TearDown() override {
        link.CloseDevice();
        Bus::Instance().Reset();
    }
    int Plug() { return Bus::Instance().Plug(0, splicer); }
    bool IdentityAllZero() const {
        for (uint8_t b : identity.bytes)
            if (b != 0) return false;
        return true;
    }
    // Runs the monitor on this thread; `afterPoll(p)` runs once after poll p. The monitor is
    // stopped after poll `lastPoll`.
    void RunPolls(int lastPoll, const std::function<void(int poll)>& afterPoll) {
        wait.script = [&](int step) {
            if ((step - 1) % kMonitorStepsPerPoll != 0) return;
            const int poll = (step - 1) / kMonitorStepsPerPoll + 1;
            if (afterPoll) afterPoll(poll);
            if (poll == lastPoll) stop.RequestStop();
        };
        ASSERT_TRUE(monitor.Run(stop));
    }

    std::shared_ptr<Splicer> splicer = std::make_shared<Splicer>();
    CLibUSB link{VirtualUsb()};
    DeviceIdentity identity;
    RecordingSink sink;
    ScriptedWait wait;
    CConnectionMonitor monitor{link, identity, sink, &wait};
    StopToken stop;
};

// ------------------------------------------------------------------ one poll

struct PollCase {
    const char* what;
    std::function<void(Bus&, int device, Splicer&)> setUp;  // device -1: nothing plugged
    bool plugged;
    PollResult expected;
    bool openAfter;
};

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.what; }

class PollTest : public MonitorTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollTest, ResultAndLinkState) {
    const PollCase& c = GetParam();
    const int device = c.plugged ? Plug() : -1;
    if (c.setUp) c.setUp(Bus::Instance(), device, *splicer);
    identity.bytes.fill(0x77);  // stale: must never read as the new splicer's identity
    OpenError error;
    const PollResult r = PollConnection(link, identity, &sink, &error);
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(link.IsOpen(), c.openAfter);
    EXPECT_EQ(Bus::Instance().OpenHandles(), c.openAfter ? 1 : 0);
    if (r == PollResult::Identified) {
        EXPECT_EQ(sink.Taken(), (Events{"text " + kConnected, "icon green"}));
    } else {
        // Nothing had been shown for this splicer, so nothing changes on screen.
        EXPECT_EQ(sink.Taken(), Events{});
    }
    if (r == PollResult::Lost) {
        EXPECT_TRUE(IdentityAllZero());
    }
    if (r == PollResult::Unidentified) {
        EXPECT_NE(identity.bytes[0], 0x77) << "the stale block was not cleared before identifying";
    }
}

const Fault kNoReply{Kind::NoReply, 1};

INSTANTIATE_TEST_SUITE_P(
    Connection, PollTest,
    ::testing::Values(
        PollCase{"no splicer", nullptr, false, PollResult::NotFound, false},
        PollCase{"other product only",
                 [](Bus& b, int, Splicer&) { b.Plug(0, std::make_shared<Splicer>(), 0x03EB, 0x6125); },
                 false, PollResult::NotFound, false},
        PollCase{"splicer", nullptr, true, PollResult::Identified, true},
        PollCase{"open fails", [](Bus& b, int d, Splicer&) { b.FailOpen(d, EACCES); }, true,
                 PollResult::OpenFailed, false},
        PollCase{"configuration fails", [](Bus& b, int d, Splicer&) { b.FailConfiguration(d, true); },
                 true, PollResult::OpenFailed, false},
        PollCase{"claim fails", [](Bus& b, int d, Splicer&) { b.FailClaim(d, true); }, true,
                 PollResult::OpenFailed, false},
        PollCase{"wrong marker",
                 [](Bus&, int, Splicer& s) {
                     vsplicer::Identity id;
                     id.marker = 0;
                     s.SetIdentity(id);
                 },
                 true, PollResult::Unidentified, true},
        PollCase{"no identity replies",
                 [](Bus&, int, Splicer& s) {
                     for (int i = 1; i <= 4; ++i) s.Arm({Kind::NoReply, i});
                 },
                 true, PollResult::Unidentified, true},
        // Unplugged after the first query's header request, after its data request, or in
        // the second query: gone, not a splicer that does not identify itself.
        PollCase{"unplugged at the first request",
                 [](Bus&, int, Splicer& s) { s.Arm({Kind::Unplug, 1}); }, true, PollResult::Lost, false},
        PollCase{"unplugged at the second request",
                 [](Bus&, int, Splicer& s) { s.Arm({Kind::Unplug, 2}); }, true, PollResult::Lost, false},
        PollCase{"unplugged in the second query",
                 [](Bus&, int, Splicer& s) {
                     s.Arm({Kind::BadChecksum, 2});
                     s.Arm({Kind::Unplug, 3});
                 },
                 true, PollResult::Lost, false}),
    [](const auto& c) { return testing::CaseName(c.param.what); });

// Plugged out and in again while its identity is asked for: its handle died under the
// queries, so it is lost (and found afresh at the next poll), not a silent splicer.
int g_writesBeforeReplug = 0;
int g_replugDevice = -1;
std::shared_ptr<Splicer> g_replugSplicer;
int ReplugAtWrite(usb_dev_handle* dev, int ep, const char* bytes, int size, int timeout) {
    if (g_writesBeforeReplug > 0 && --g_writesBeforeReplug == 0) {
        Bus::Instance().Unplug(g_replugDevice);
        Bus::Instance().Plug(0, g_replugSplicer);
    }
    return vsplicer::usb_bulk_write(dev, ep, bytes, size, timeout);
}

TEST_F(MonitorTest, SplicerRepluggedDuringIdentificationIsLost) {
    UsbApi api = VirtualUsb();
    api.bulk_write = &ReplugAtWrite;
    CLibUSB replugLink(api);
    replugLink.Init();
    g_replugSplicer = splicer;
    g_replugDevice = Plug();
    g_writesBeforeReplug = 2;  // as the first query's data request goes out
    EXPECT_EQ(PollConnection(replugLink, identity, &sink), PollResult::Lost);
    EXPECT_FALSE(replugLink.IsOpen());
    EXPECT_EQ(Bus::Instance().OpenHandles(), 0);
    EXPECT_EQ(sink.Taken(), Events{});
    EXPECT_EQ(PollConnection(replugLink, identity, &sink), PollResult::Identified);
    g_replugSplicer.reset();
}

TEST_F(MonitorTest, OpenFailureSaysWhichStepAndWhy) {
    const int device = Plug();
    struct Case {
        std::function<void()> arm;
        OpenError::Step step;
        int error;
    };
    const Case cases[] = {
        {[&] { Bus::Instance().FailOpen(device, EACCES); }, OpenError::Step::Open, EACCES},
        {[&] { Bus::Instance().FailConfiguration(device, true, EBUSY); }, OpenError::Step::Configuration, EBUSY},
        {[&] { Bus::Instance().FailClaim(device, true, EBUSY); }, OpenError::Step::Claim, EBUSY},
    };
    for (const Case& c : cases) {
        Bus::Instance().FailOpen(device, 0);
        Bus::Instance().FailConfiguration(device, false);
        Bus::Instance().FailClaim(device, false);
        c.arm();
        OpenError error;
        EXPECT_EQ(PollConnection(link, identity, nullptr, &error), PollResult::OpenFailed);
        EXPECT_EQ(error.step, c.step);
        EXPECT_EQ(error.error, c.error);
        EXPECT_NE(error.Describe().find(tessaly::platform::ErrorText(c.error)), std::string::npos) << error.Describe();
    }
}

// ------------------------------------------------------------------ the monitor

TEST_F(MonitorTest, NoSplicerChangesNothingAndOpensNothing) {
    RunPolls(3, [&](int) {
        EXPECT_EQ(Bus::Instance().OpenHandles(), 0);
        EXPECT_EQ(sink.Taken(), kShownAtStart);
    });
    EXPECT_EQ(wait.asked.size(), 2u * kMonitorStepsPerPoll + 1);
}

TEST_F(MonitorTest, PlugShowsTextThenGreenUnplugShowsGreyThenText) {
    int device = -1;
    RunPolls(4, [&](int poll) {
        switch (poll) {
        case 1:
            EXPECT_EQ(sink.Taken(), kShownAtStart);
            device = Plug();
            break;
        case 2:
            EXPECT_EQ(sink.Taken(), (Events{"icon grey", "text Not connected.", "text " + kConnected,
                                            "icon green"}));
            EXPECT_TRUE(link.IsOpen());
            EXPECT_TRUE(identity.Identified());
            splicer->ClearRequests();
            break;
        case 3:  // found while open: no new identification, nothing shown
            EXPECT_EQ(sink.Taken().size(), 4u);
            EXPECT_TRUE(splicer->Requests().empty());
            Bus::Instance().Unplug(device);
            break;
        case 4:
            EXPECT_EQ(sink.Taken(), (Events{"icon grey", "text Not connected.", "text " + kConnected,
                                            "icon green", "icon grey", "text Not connected."}));
            EXPECT_FALSE(link.IsOpen());
            EXPECT_EQ(Bus::Instance().OpenHandles(), 0);
            EXPECT_TRUE(IdentityAllZero());
            break;
        }
    });
}

TEST_F(MonitorTest, SilentSplicerStaysOpenUnshownUntilReplugged) {
    // Both identity queries get no header reply.
    splicer->Arm({Kind::NoReply, 1});
    splicer->Arm({Kind::NoReply, 2});
    int device = Plug();
    RunPolls(4, [&](int poll) {
        switch (poll) {
        case 1:
            EXPECT_EQ(sink.Taken(), kShownAtStart);
            EXPECT_TRUE(link.IsOpen());
            EXPECT_EQ(splicer->Requests().size(), 2u);  // two tries
            break;
        case 2:  // not asked again while it stays
            EXPECT_EQ(sink.Taken(), kShownAtStart);
            EXPECT_EQ(splicer->Requests().size(), 2u);
            Bus::Instance().Unplug(device);
            break;
        case 3:
            EXPECT_FALSE(link.IsOpen());
            EXPECT_TRUE(IdentityAllZero());
            device = Plug();
            break;
        case 4:  // found again, asked again, and it answers now
            EXPECT_TRUE(identity.Identified());
            EXPECT_EQ(sink.Taken().back(), "icon green");
            break;
        }
    });
}

TEST_F(MonitorTest, SplicerPluggedOutAndInBetweenPollsIsOpenedAfresh) {
    int device = Plug();
    RunPolls(3, [&](int poll) {
        switch (poll) {
        case 1:  // quicker than a poll: the search never misses it, but its handle is dead
            Bus::Instance().Unplug(device);
            device = Plug();
            break;
        case 2:
            EXPECT_FALSE(link.IsOpen());
            EXPECT_EQ(Bus::Instance().OpenHandles(), 0);
            EXPECT_TRUE(IdentityAllZero());
            EXPECT_EQ(sink.Taken().back(), "text Not connected.");
            break;
        case 3: {
            EXPECT_TRUE(link.IsOpen());
            EXPECT_EQ(sink.Taken(), (Events{"icon grey", "text Not connected.", "text " + kConnected, "icon green",
                                            "icon grey", "text Not connected.", "text " + kConnected,
                                            "icon green"}));
            // The link works again.
            DeviceIdentity again;
            EXPECT_TRUE(QueryDeviceInfo(link, again));
            break;
        }
        }
    });
}

TEST_F(MonitorTest, FailedOpenIsTriedAgainAtTheNextPoll) {
    const int device = Plug();
    Bus::Instance().FailClaim(device, true);
    RunPolls(3, [&](int poll) {
        EXPECT_EQ(Bus::Instance().OpenHandles(), poll < 3 ? 0 : 1) << poll;
        if (poll < 3) {
            EXPECT_EQ(sink.Taken(), kShownAtStart);
        } else {
            EXPECT_EQ(sink.Taken().back(), "icon green");
        }
        if (poll == 2) Bus::Instance().FailClaim(device, false);
    });
}

TEST_F(MonitorTest, StopIsSeenAtTheNextStepAndClosesTheLink) {
    Plug();
    wait.script = [&](int step) {
        if (step == 7) stop.RequestStop();
    };
    ASSERT_TRUE(monitor.Run(stop));
    EXPECT_EQ(wait.asked.size(), 7u);  // no step after the one during which the stop came
    for (auto step : wait.asked) EXPECT_EQ(step, std::chrono::milliseconds(100));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(Bus::Instance().OpenHandles(), 0);
    EXPECT_FALSE(monitor.Running());
}

TEST_F(MonitorTest, StopBeforeStartEndsAtTheFirstWait) {
    stop.RequestStop();
    Plug();
    ASSERT_TRUE(monitor.Run(stop));
    EXPECT_TRUE(wait.asked.empty());
    EXPECT_FALSE(link.IsOpen());
}

// ------------------------------------------------------------------ threads

TEST_F(MonitorTest, AtMostOneMonitorRunsPerObject) {
    Latch inFirstWait, release;
    wait.script = [&](int step) {
        if (step != 1) return;
        inFirstWait.Open();
        release.Wait();
    };
    std::thread first([&] { EXPECT_TRUE(monitor.Run(stop)); });
    const bool reached = inFirstWait.Wait();
    EXPECT_TRUE(reached);
    if (reached) {
        EXPECT_TRUE(monitor.Running());
        EXPECT_FALSE(monitor.Run(stop));  // returns at once, showing nothing
        EXPECT_EQ(sink.Taken(), kShownAtStart);
    }
    stop.RequestStop();
    release.Open();
    first.join();
    EXPECT_FALSE(monitor.Running());
}

// Holds the link inside a download's header exchange, as a 5-second read would, until told.
class HeldExchange final : public TransferObserver {
public:
    Latch inside, release;
    void HeaderSent() override {
        inside.Open();
        release.Wait();
    }
};

// The bus search must not wait for another thread's exchange: with a download holding the
// link, the next poll still runs, and an unplug is still seen (the close then waits for the
// exchange, which fails once the device has gone).
std::atomic<int> g_searches{0};
int CountedFindDevices() {
    const int n = vsplicer::usb_find_devices();
    g_searches.fetch_add(1);
    return n;
}

TEST_F(MonitorTest, PollsAndSeesUnplugDuringAnotherThreadsDownload) {
    UsbApi api = VirtualUsb();
    api.find_devices = &CountedFindDevices;
    CLibUSB countedLink(api);
    countedLink.Init();
    CConnectionMonitor m(countedLink, identity, sink, &wait);
    g_searches = 0;
    const int device = Plug();

    HeldExchange held;
    Latch goPoll2, poll2Done, goPoll3;
    std::atomic<bool> poll2WhileHeld{false};
    TransferResult download;
    std::thread downloader;
    wait.script = [&](int step) {
        if (step == ScriptedWait::FirstStepAfterPoll(1)) {
            downloader = std::thread([&] {
                std::vector<uint8_t> data(1 << 20);
                download = RunReadTransfer(countedLink, kHistoryRead, 0, data, &held);
            });
            goPoll2.Wait();
        } else if (step == ScriptedWait::FirstStepAfterPoll(2)) {
            poll2WhileHeld = true;
            poll2Done.Open();
            goPoll3.Wait();
        } else if (step == ScriptedWait::FirstStepAfterPoll(3)) {
            stop.RequestStop();
        }
    };
    std::thread monitorThread([&] { m.Run(stop); });

    EXPECT_TRUE(held.inside.Wait()) << "the download never started";
    goPoll2.Open();
    const bool polled = poll2Done.Wait(std::chrono::seconds(20));
    EXPECT_TRUE(polled) << "the poll waited behind the download's exchange";
    Bus::Instance().Unplug(device);
    goPoll3.Open();
    // Let the download's read end only once the search has run and missed the device.
    for (int i = 0; i < 20000 && g_searches.load() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(g_searches.load(), 3);
    held.release.Open();
    monitorThread.join();
    downloader.join();

    EXPECT_TRUE(poll2WhileHeld.load());
    EXPECT_EQ(sink.Taken(), (Events{"icon grey", "text Not connected.", "text " + kConnected, "icon green",
                                    "icon grey", "text Not connected."}));
    EXPECT_TRUE(IdentityAllZero());
    EXPECT_FALSE(countedLink.IsOpen());
    EXPECT_EQ(Bus::Instance().OpenHandles(), 0);
    // The download failed, and only because the device left under it.
    EXPECT_EQ(download.status, TransferStatus::HeaderFailed);
}

// Every splicer of a search identified at once, each on a thread and a link of its own: each
// result belongs to its own splicer, whatever the others do, and every handle is closed after.
TEST(IdentifyEachTest, EachSplicerAnswersForItself) {
    Bus& bus = Bus::Instance();
    bus.Reset();
    bus.AddBus();
    struct Plugged {
        const char* serial;
        std::function<void(Splicer&, int id)> fault;
        PollResult result;
    };
    const Plugged plugged[] = {
        {"A", [](Splicer&, int) {}, PollResult::Identified},
        {"B", [](Splicer&, int id) { Bus::Instance().FailOpen(id, EACCES); }, PollResult::OpenFailed},
        {"C", [](Splicer& s, int) { auto id = s.GetIdentity(); id.marker = 0; s.SetIdentity(id); }, PollResult::Unidentified},
        {"D", [](Splicer& s, int) { s.Arm({Kind::Unplug, 1, 0, 0}); }, PollResult::Lost},  // leaves at its first request
        {"E", [](Splicer&, int) {}, PollResult::Identified},
    };
    for (const Plugged& p : plugged) {
        auto splicer = std::make_shared<Splicer>();
        vsplicer::Identity id;
        id.serial = p.serial;
        splicer->SetIdentity(id);
        p.fault(*splicer, bus.Plug(0, splicer));
    }
    CLibUSB scan(VirtualUsb());
    scan.Init();
    const std::vector<FoundSplicer> found = scan.FindSplicers();
    ASSERT_EQ(found.size(), 5u);
    const std::vector<Identification> results = IdentifyEach(scan, found);
    ASSERT_EQ(results.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(results[i].result, plugged[i].result) << plugged[i].serial;
        EXPECT_EQ(results[i].identity.Identified() ? results[i].identity.Serial() : "",
                  plugged[i].result == PollResult::Identified ? plugged[i].serial : "")
            << plugged[i].serial;
    }
    EXPECT_EQ(results[1].error.error, EACCES);
    EXPECT_EQ(bus.OpenHandles(), 0);
    EXPECT_EQ(bus.ClaimedInterfaces(), 0);
    bus.Reset();
}

}  // namespace
}  // namespace tessaly
