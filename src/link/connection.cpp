// The connection step and the monitor loop.
#include "link/connection.h"

#include <memory>
#include <thread>
#include <utility>

#include "base/log.h"

namespace tessaly {

namespace {

// Closes the device first, then shows the grey icon and then "Not connected.", and clears
// `identity` last, in the order the header promises. It returns Lost so that callers can return
// its result directly.
PollResult LoseLink(CLibUSB& link, DeviceIdentity& identity, StatusSink* sink) {
    Log(LogLevel::Info, "connection: the splicer has gone");
    link.CloseDevice();
    if (sink) {
        sink->SetIcon(StatusSink::Icon::NotConnected);
        sink->SetText(kNotConnectedText);
    }
    identity.Clear();
    return PollResult::Lost;
}

// The text goes to the sink before the icon, so the icon turns to connected only once the status
// text already names the splicer.
PollResult ShowIdentified(const DeviceIdentity& identity, StatusSink* sink) {
    Log(LogLevel::Info, "connection: %s", ConnectedStatusText(identity).c_str());
    if (sink) {
        sink->SetText(ConnectedStatusText(identity));
        sink->SetIcon(StatusSink::Icon::Connected);
    }
    return PollResult::Identified;
}

// The poll of one device, `dev` (null: none found). `stillThere` searches again and says
// whether the open link's device is on the bus.
template <typename StillThere>
PollResult PollDevice(CLibUSB& link, struct usb_device* dev, DeviceIdentity& identity, StatusSink* sink,
                      OpenError* openError, const StillThere& stillThere) {
    // A splicer plugged out and in again between two polls is another device: its old handle
    // is dead, so it is lost, and the next poll opens the new one.
    if (dev == nullptr || (link.IsOpen() && !link.IsOpenOn(dev))) {
        // If nothing is found and no link is open, nothing has changed on screen. Otherwise the
        // open link's device is gone or has been replaced, which counts as a loss.
        if (!link.IsOpen()) return PollResult::NotFound;
        return LoseLink(link, identity, sink);
    }
    // The test above has ruled out a mismatch, so an open link here is on `dev` itself.
    if (link.IsOpen()) return PollResult::StillOpen;
    if (link.OpenDevice(dev, openError) == nullptr) return PollResult::OpenFailed;
    // Cleared before identifying, so an identity block from an earlier splicer can never pass the
    // marker test.
    identity.Clear();
    if (IdentifySplicer(link, identity)) return ShowIdentified(identity, sink);
    // Failed queries may mean the splicer was unplugged under them (and perhaps plugged in
    // again): look again before calling it a splicer that does not identify itself.
    if (!stillThere()) {
        Log(LogLevel::Info, "connection: the splicer left during its identification");
        link.CloseDevice();
        identity.Clear();
        return PollResult::Lost;
    }
    // The link stays open, so later polls return StillOpen and never retry the identification
    // until the splicer is lost.
    Log(LogLevel::Warning, "connection: the splicer did not identify itself (two queries); the link stays open");
    return PollResult::Unidentified;
}

// The chosen serial number: each candidate is opened and identified in turn, and closed again
// unless it is the one.
PollResult PollBySerial(CLibUSB& link, const std::vector<const FoundSplicer*>& candidates, DeviceIdentity& identity,
                        StatusSink* sink, OpenError* openError, const std::string& serial) {
    // `openError` keeps the reason from the first candidate that failed to open. For example, if
    // candidates A and B both fail, A's error is reported.
    bool failed = false;
    for (const FoundSplicer* c : candidates) {
        OpenError error;
        if (link.OpenDevice(c->device, &error) == nullptr) {
            if (!failed && openError) *openError = error;
            failed = true;
            continue;
        }
        identity.Clear();
        // A candidate must both identify itself and carry exactly the chosen serial. The first
        // match stays open and is shown.
        if (IdentifySplicer(link, identity) && identity.Serial() == serial) return ShowIdentified(identity, sink);
        // A candidate that is not the one is closed again, so no other splicer is kept open.
        link.CloseDevice();
        identity.Clear();
    }
    // This is NotFound even when every open failed; `openError` then tells why.
    return PollResult::NotFound;
}

}  // namespace

// Same steps as a poll, but with no sink. The check after a failed identification uses a full
// FindSplicers search, whatever the choice is.
PollResult OpenAndIdentify(CLibUSB& link, const FoundSplicer& found, DeviceIdentity& identity,
                           OpenError* openError) {
    identity.Clear();
    if (link.OpenDevice(found.device, openError) == nullptr) return PollResult::OpenFailed;
    if (IdentifySplicer(link, identity)) return PollResult::Identified;
    // The open handle's device is still on the bus, so the link is left open as Unidentified.
    for (const FoundSplicer& f : link.FindSplicers())
        if (link.IsOpenOn(f.device)) return PollResult::Unidentified;
    link.CloseDevice();
    identity.Clear();
    return PollResult::Lost;
}

std::vector<Identification> IdentifyEach(CLibUSB& scan, const std::vector<FoundSplicer>& found) {
    std::vector<Identification> results(found.size());
    std::vector<std::unique_ptr<CLibUSB>> links;
    // Each found splicer gets its own link built on `scan`'s Api, so no thread touches `scan` or
    // another thread's handle.
    for (size_t i = 0; i < found.size(); ++i) links.push_back(std::make_unique<CLibUSB>(scan.Api()));
    {
        // Each thread opens its own device and talks over its own handle; none searches.
        std::vector<std::thread> threads;
        for (size_t i = 0; i < found.size(); ++i) {
            // `i` is captured by value. Each thread writes only `results[i]` and uses only
            // `links[i]`, so the threads share nothing that they write.
            threads.emplace_back([&, i] {
                Identification& r = results[i];
                if (links[i]->OpenDevice(found[i].device, &r.error) == nullptr) {
                    r.result = PollResult::OpenFailed;
                } else {
                    r.result = IdentifySplicer(*links[i], r.identity) ? PollResult::Identified : PollResult::Unidentified;
                }
            });
        }
        // All threads are joined before `results` is read.
        for (std::thread& t : threads) t.join();
    }
    bool anyUnidentified = false;
    for (const Identification& r : results) anyUnidentified = anyUnidentified || r.result == PollResult::Unidentified;
    // The extra bus search is made only when at least one splicer failed to identify itself.
    if (anyUnidentified) {
        // Failed queries may mean the splicer was unplugged under them.
        const std::vector<FoundSplicer> now = scan.FindSplicers();
        for (size_t i = 0; i < found.size(); ++i) {
            if (results[i].result != PollResult::Unidentified) continue;
            bool there = false;
            for (const FoundSplicer& f : now) there = there || links[i]->IsOpenOn(f.device);
            // A splicer missing from the new search becomes Lost, with its identity and error
            // reset to empty.
            if (!there) results[i] = {PollResult::Lost, {}, {}};
        }
    }
    // Every link is closed, including those that were identified, so the results hold no open
    // handle.
    for (auto& link : links) link->CloseDevice();
    return results;
}

PollResult PollConnection(CLibUSB& link, DeviceIdentity& identity, StatusSink* sink, OpenError* openError,
                          const SplicerChoice& choice) {
    if (choice.Any()) {
        // With no choice, FindDevice picks the device, and the recheck uses FindDevice again.
        return PollDevice(link, link.FindDevice(), identity, sink, openError,
                          [&] { return link.IsOpenOn(link.FindDevice()); });
    }
    // Ports are asked for only when the choice names one.
    return PollFound(link, link.FindSplicers(!choice.port.empty()), identity, sink, openError, choice);
}

PollResult PollFound(CLibUSB& link, const std::vector<FoundSplicer>& found, DeviceIdentity& identity,
                     StatusSink* sink, OpenError* openError, const SplicerChoice& choice) {
    // The pointers point into `found`, which must stay unchanged for the whole call.
    std::vector<const FoundSplicer*> candidates;
    for (const FoundSplicer& f : found)
        if (choice.port.empty() || f.port == choice.port) candidates.push_back(&f);
    // Without a serial, the first candidate that passes the port filter is polled as a single
    // device.
    if (choice.serial.empty()) {
        const bool any = choice.Any();
        return PollDevice(link, candidates.empty() ? nullptr : candidates.front()->device, identity, sink, openError,
                          [&] {
                              if (any) return link.IsOpenOn(link.FindDevice());
                              for (const FoundSplicer& f : link.FindSplicers())
                                  if (link.IsOpenOn(f.device)) return true;
                              return false;
                          });
    }
    // With a serial and an open link, the link is kept while its device is still among the
    // candidates, without identifying it again. Otherwise the link is lost.
    if (link.IsOpen()) {
        for (const FoundSplicer* c : candidates)
            if (link.IsOpenOn(c->device)) return PollResult::StillOpen;
        return LoseLink(link, identity, sink);
    }
    return PollBySerial(link, candidates, identity, sink, openError, choice.serial);
}

void CConnectionMonitor::DefaultWait::Sleep(std::chrono::milliseconds step) {
    std::this_thread::sleep_for(step);
}

// `m_wait` refers either to the caller's wait, which must outlive the monitor, or to
// `m_defaultWait`.
CConnectionMonitor::CConnectionMonitor(CLibUSB& link, DeviceIdentity& identity, StatusSink& sink,
                                       MonitorWait* wait, SplicerChoice choice)
    : m_link(link), m_identity(identity), m_sink(sink), m_wait(wait ? *wait : m_defaultWait),
      m_choice(std::move(choice)) {}

bool CConnectionMonitor::Run(const StopToken& stop) {
    // `exchange` makes a second, concurrent Run return false without touching the sink or the
    // link.
    if (m_bRunning.exchange(true)) return false;
    m_sink.SetIcon(StatusSink::Icon::NotConnected);
    m_sink.SetText(kNotConnectedText);
    for (;;) {
        // A fresh OpenError for each poll keeps Polled from ever reporting an earlier poll's
        // reason.
        OpenError error;
        const PollResult result = PollConnection(m_link, m_identity, &m_sink, &error, m_choice);
        m_sink.Polled(result, error);
        // 20 steps of 100 ms give 2 s between polls. The stop is tested only after a poll, so a
        // stop requested before Run still lets one poll happen.
        for (int step = 0; step < kMonitorStepsPerPoll; ++step) {
            if (stop.StopRequested()) {
                // The link is closed before the flag is cleared, so once Running() reads false the
                // link is already closed.
                m_link.CloseDevice();
                m_bRunning.store(false);
                return true;
            }
            m_wait.Sleep(kMonitorStep);
        }
    }
}

}  // namespace tessaly
