// Sleep, shutdown and idle held off while an upload sends: asked for once per run just before its
// first packet, let go at every ending before the front end tells it, never asked for by a
// run that sends nothing, and a run that the system gives no hold still completes. Linux: the
// locks a stand-in logind on a bus of the test's own holds; Windows: the execution-state calls,
// through the platform's replaceable call.
#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "firmware/firmware_texts.h"
#include "platform/sleep_inhibitor.h"
#include "scratch_folder.h"
#include "upload_support.h"
#include "virtual_usb.h"
#ifndef _WIN32
#include "mock_logind.h"
#endif

namespace tessaly {
namespace {

using testing::AttachedSplicer;
using testing::Pattern;
using testing::RecordingCanvas;
using testing::ScratchFolder;
using vsplicer::Fault;

#ifdef _WIN32
// Every execution state asked for, with the thread that asked; `refuse` says which the system
// refuses.
struct ExecutionStateCalls {
    std::mutex lock;
    std::vector<std::pair<uint32_t, std::thread::id>> calls;
    std::function<bool(uint32_t)> refuse = [](uint32_t) { return false; };
};
ExecutionStateCalls g_states;

uint32_t RecordState(uint32_t flags) {
    const std::lock_guard<std::mutex> hold(g_states.lock);
    if (g_states.refuse(flags)) return 0;
    g_states.calls.emplace_back(flags, std::this_thread::get_id());
    return ES_CONTINUOUS;
}

// What holds the PC awake: the last execution state set on the thread.
class SleepWatch {
public:
    SleepWatch() : m_saved(platform::g_setExecutionState) {
        g_states.calls.clear();
        g_states.refuse = [](uint32_t) { return false; };
        platform::g_setExecutionState = &RecordState;
    }
    ~SleepWatch() { platform::g_setExecutionState = m_saved; }
    bool Ready() const { return true; }
    // The holds in place now: one while the state last set requires the system.
    size_t Holds() {
        const std::lock_guard<std::mutex> hold(g_states.lock);
        return !g_states.calls.empty() && (g_states.calls.back().first & ES_SYSTEM_REQUIRED) != 0 ? 1 : 0;
    }
    // The state is set and cleared on the calling thread: nothing to wait for.
    size_t WaitForCount(size_t) { return Holds(); }
    int Takes() {
        const std::lock_guard<std::mutex> hold(g_states.lock);
        int n = 0;
        for (const auto& call : g_states.calls) n += (call.first & ES_SYSTEM_REQUIRED) != 0 ? 1 : 0;
        return n;
    }
    // The hold is what the upload asks for: on the thread that runs it, which also clears it.
    void ExpectTheUploadsHold() {
        const std::lock_guard<std::mutex> hold(g_states.lock);
        ASSERT_FALSE(g_states.calls.empty());
        EXPECT_EQ(g_states.calls.back().first, ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED);
        for (const auto& call : g_states.calls) EXPECT_EQ(call.second, std::this_thread::get_id());
    }
    // The system gives no hold at all.
    void Refuse() { g_states.refuse = [](uint32_t) { return true; }; }

private:
    platform::ExecutionStateCall m_saved;
};
#else
// What holds the PC awake: logind's locks, on a bus of the test's own.
class SleepWatch {
public:
    bool Ready() const { return m_logind.Ready(); }
    size_t Holds() { return m_logind.Inhibitors().value_or(std::vector<testing::Inhibitor>{}).size(); }
    size_t WaitForCount(size_t count) { return m_logind.WaitForCount(count); }
    int Takes() { return m_logind.InhibitCalls(); }
    void ExpectTheUploadsHold() {
        const auto held = m_logind.Inhibitors();
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(*held, (std::vector<testing::Inhibitor>{
                             {"sleep:shutdown:idle", "Tessaly", "Updating the splicer's firmware", "block"}}));
    }

private:
    testing::MockLogind m_logind;
};
#endif

// Message boxes, each noting how many holds were left when it was shown.
// The front end's message box at a run's end, with the holds in place when it is shown.
class CountingUi final : public testing::RecordingHost {
public:
    explicit CountingUi(SleepWatch& watch) : m_watch(watch) {}
    void ShowMessage(const std::string& text) override {
        shown.push_back(text);
        holdsWhenShown.push_back(m_watch.WaitForCount(0));
    }
    std::vector<std::string> shown;
    std::vector<size_t> holdsWhenShown;

private:
    SleepWatch& m_watch;
};

class SleepHoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(watch.Ready()) << "no bus with a stand-in logind (dbus-daemon and python3-dbusmock installed?)";
    }
    SleepWatch watch;
    ScratchFolder dir;
};

// Two files, so that a hold asked for per file would show.
TEST_F(SleepHoldTest, HeldFromTheFirstPacketAndLetGoAtEveryEnding) {
    struct Case {
        const char* what;
        std::vector<Fault> faults;
        int silentAfterBlock;  // -1: off
        int stopAtExchange;    // 0: never
        UploadOutcome outcome;
    };
    std::vector<Fault> badSums;
    for (int reply = 3; reply <= 20; ++reply) badSums.push_back({Fault::Kind::BadChecksum, reply, 0, 0});
    // Replies and exchanges 1 and 2 are R8V1's start packet and block, 3 is MLO's start packet.
    const Case cases[] = {
        {"complete", {}, -1, 0, UploadOutcome::Complete},
        {"ten bad checksums give the second file up", badSums, -1, 0, UploadOutcome::Timeout},
        {"a splicer gone silent gives the second file up", {}, 1, 0, UploadOutcome::Timeout},
        {"unplugged at the second file", {{Fault::Kind::Unplug, 3, 0, 0}}, -1, 0, UploadOutcome::NotConnected},
        {"stopped at the second file", {}, -1, 3, UploadOutcome::Stopped},
    };
    const std::vector<std::string> paths{dir.Write("R8V1", Pattern(10)), dir.Write("MLO", Pattern(1500))};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttachedSplicer s;
        for (const Fault& f : c.faults) s.splicer->Arm(f);
        s.splicer->SetSilentAfterBlock(c.silentAfterBlock);
        const int takesBefore = watch.Takes();
        StopToken stop;
        RecordingCanvas canvas;
        CUploadPicture picture(canvas);
        CountingUi ui(watch);
        std::vector<size_t> holdsAtExchange;
        int exchange = 0;
        testing::TestRun host{picture, ui, &stop, 20};
        host.holdOffSleep = true;
        host.betweenWriteAndRead = [&] {
            ++exchange;
            if (exchange == 1) watch.ExpectTheUploadsHold();
            if (exchange == 1 || exchange == 3) holdsAtExchange.push_back(watch.Holds());
            if (exchange == c.stopAtExchange) stop.RequestStop();
        };
        const UploadResult r = testing::RunUpload(s.link, paths, false, host);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(holdsAtExchange, (std::vector<size_t>{1, 1}));
        // An ending with a message box let go before the box was shown.
        EXPECT_EQ(ui.holdsWhenShown, std::vector<size_t>(ui.shown.size(), 0));
        EXPECT_EQ(watch.WaitForCount(0), 0u);
        EXPECT_EQ(watch.Takes() - takesBefore, 1);
    }
}

TEST_F(SleepHoldTest, NotAskedForByARunThatSendsNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool stopFirst;
        bool unplugFirst;
        bool asked;
        UploadOutcome outcome;
    };
    const Case cases[] = {
        {"no firmware name", {"notes.txt"}, false, false, true, UploadOutcome::InvalidFile},
        {"stopped before the first packet", {"MLO"}, true, false, true, UploadOutcome::Stopped},
        {"no splicer", {"MLO"}, false, true, true, UploadOutcome::NotConnected},
        {"a host that does not ask", {"MLO"}, false, false, false, UploadOutcome::Complete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttachedSplicer s;
        if (c.unplugFirst) s.link.CloseDevice();
        std::vector<std::string> paths;
        for (const std::string& name : c.names) paths.push_back(dir.Write(name, Pattern(600)));
        const int takesBefore = watch.Takes();
        StopToken stop;
        if (c.stopFirst) stop.RequestStop();
        RecordingCanvas canvas;
        CUploadPicture picture(canvas);
        CountingUi ui(watch);
        testing::TestRun host{picture, ui, &stop};
        host.holdOffSleep = c.asked;
        EXPECT_EQ(testing::RunUpload(s.link, paths, false, host).outcome, c.outcome);
        EXPECT_EQ(watch.Takes() - takesBefore, 0);
    }
}

// No system bus (a container), or a system that refuses: the upload goes on, and says so once.
TEST(SleepHoldWithoutASystem, TheUploadCompletesWithOneInfoLine) {
    ScratchFolder dir;
#ifdef _WIN32
    SleepWatch watch;
    watch.Refuse();
#else
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.Utf8() + "/no-bus").c_str(), 1);
#endif
    std::vector<std::string> lines;
    SetLogSink([&](const std::string& line) { lines.push_back(line); });
    SetLogLevel(LogLevel::Info);
    AttachedSplicer s;
    RecordingCanvas canvas;
    CUploadPicture picture(canvas);
    testing::RecordingHost ui;
    testing::TestRun host{picture, ui};
    host.holdOffSleep = true;
    const UploadResult r = testing::RunUpload(s.link, {dir.Write("R8V1", Pattern(10)), dir.Write("MLO", Pattern(600))},
                                              false, host);
    SetLogSink(nullptr);
    SetLogLevel(LogLevel::Off);
#ifndef _WIN32
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
#endif
    EXPECT_EQ(r.outcome, UploadOutcome::Complete);
    EXPECT_EQ(s.splicer->ReceivedFiles().size(), 2u);
    std::vector<std::string> notHeld;
    for (const std::string& line : lines)
        if (line.find("not held off") != std::string::npos) notHeld.push_back(line);
    ASSERT_EQ(notHeld.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(notHeld[0].find(" info: "), std::string::npos) << notHeld[0];
}

}  // namespace
}  // namespace tessaly
