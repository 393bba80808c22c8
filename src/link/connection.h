// The connection step: one poll of the bus (search, open, identify) and what it found, and the
// connection monitor that repeats it every two seconds and reports to a status sink. No Qt:
// the window, tessaly-cli and the tests run the same code.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "link/device_identity.h"
#include "base/job.h"
#include "link/lib_usb.h"

namespace tessaly {

enum class PollResult {
    NotFound,      // no splicer on the bus, link closed
    OpenFailed,    // found, but opening or claiming failed; the next poll tries again
    Identified,    // opened now and identified (marker 0xE8)
    Unidentified,  // opened now, both identity queries failed; the link stays open
    StillOpen,     // found while the link was already open: nothing to do
    Lost,          // the splicer has gone (also during its identification, or it was plugged
                   // out and in since the last poll): link closed
};

// Where the connection state is shown: the window's status bar, a terminal, a test's record.
// Calls come from the thread that polls, in the order they must be shown.
class StatusSink {
public:
    enum class Icon { NotConnected, Connected };
    virtual ~StatusSink() = default;
    virtual void SetIcon(Icon icon) = 0;
    virtual void SetText(const std::string& text) = 0;
    // After each of the monitor's polls, for a front end that says more than the status bar
    // does (the command line names why an open failed). `error` is set for OpenFailed only.
    virtual void Polled(PollResult /*result*/, const OpenError& /*error*/) {}
};

// One poll. `identity` is cleared before each identification, so a stale block never reads as
// connected. When `sink` is given it sees what the status bar shows: the connected text, then
// the connected icon; on loss of an open link the grey icon, then "Not connected.", and only
// then is `identity` cleared. A splicer that leaves during its identification is Lost with the
// link closed and nothing shown (nothing had changed on screen). `openError` receives why an
// open failed.
// With a choice only the chosen splicer counts: another one is never opened for good, and the
// open link is lost when its device no longer matches. A serial number is learnt only by
// opening and identifying: each candidate in turn is, and closed again unless it is the one;
// none is: NotFound, with `openError` saying why the first that failed to open did.
PollResult PollConnection(CLibUSB& link, DeviceIdentity& identity, StatusSink* sink = nullptr,
                          OpenError* openError = nullptr, const SplicerChoice& choice = {});

// The same poll on a search already made: `found` from the link's latest FindSplicers (with
// ports when the choice names one). Without a choice the first found is the one.
PollResult PollFound(CLibUSB& link, const std::vector<FoundSplicer>& found, DeviceIdentity& identity,
                     StatusSink* sink = nullptr, OpenError* openError = nullptr, const SplicerChoice& choice = {});

// Opens the splicer `found` (from the link's latest search) and identifies it, as a poll does:
// Identified or Unidentified with the link left open on it; OpenFailed (`openError` says why)
// or Lost (it left during its identification) with the link closed. Shows nothing.
PollResult OpenAndIdentify(CLibUSB& link, const FoundSplicer& found, DeviceIdentity& identity,
                           OpenError* openError = nullptr);

// What one splicer said when it was opened and identified (OpenAndIdentify's outcome).
struct Identification {
    PollResult result = PollResult::NotFound;
    DeviceIdentity identity;  // Identified
    OpenError error;          // OpenFailed
};

// Opens and identifies every splicer of `found` (from `scan`'s latest search) at once, each on
// a link and a thread of its own, so that several take about as long as one; then closes them
// all. The results are in the order of `found`. Only this thread searches the bus: once, after
// the identifications, to tell a splicer that left (Lost) from one that did not identify itself.
std::vector<Identification> IdentifyEach(CLibUSB& scan, const std::vector<FoundSplicer>& found);

// How the monitor waits between polls; tests replace it so they need not sleep.
class MonitorWait {
public:
    virtual ~MonitorWait() = default;
    // Waits `step` or less (returning early is fine: the stop flag is tested after each step).
    virtual void Sleep(std::chrono::milliseconds step) = 0;
};

inline constexpr std::chrono::milliseconds kMonitorStep{100};
inline constexpr int kMonitorStepsPerPoll = 20;  // a poll every 2 s

// The connection monitor. Run() blocks the calling thread: give it a thread of its own. The
// sink is called on that thread; a sink that must reach another thread should post (queue)
// its calls, never wait for that thread, so that a stop request made there cannot deadlock
// with an update in flight. RequestStop() may be called from any thread, or a signal handler;
// the monitor sees it at its next test (every 100 ms while waiting; after the poll in
// progress otherwise), closes the link and returns from Run().
class CConnectionMonitor {
public:
    // With a choice the monitor follows the chosen splicer only (PollConnection).
    CConnectionMonitor(CLibUSB& link, DeviceIdentity& identity, StatusSink& sink,
                       MonitorWait* wait = nullptr, SplicerChoice choice = {});
    CConnectionMonitor(const CConnectionMonitor&) = delete;
    CConnectionMonitor& operator=(const CConnectionMonitor&) = delete;

    // Shows "not connected", then polls until `stop` is requested (the token is the caller's;
    // a stop requested before the run ends its first wait). Returns false at once (doing
    // nothing) when this monitor is already running: at most one monitor per object.
    bool Run(const StopToken& stop);
    bool Running() const { return m_bRunning.load(); }

private:
    class DefaultWait final : public MonitorWait {
    public:
        void Sleep(std::chrono::milliseconds step) override;
    };

    CLibUSB& m_link;
    DeviceIdentity& m_identity;
    StatusSink& m_sink;
    DefaultWait m_defaultWait;
    MonitorWait& m_wait;
    const SplicerChoice m_choice;
    std::atomic<bool> m_bRunning{false};
};

}  // namespace tessaly
