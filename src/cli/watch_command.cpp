// `tessaly-cli watch`. The monitor (or, for every splicer, its like) runs on the main thread; a
// stop signal only sets the stop flag (StopSignals), which it tests every 100 ms while it waits. The handlers
// are in place before the USB library is loaded, so a signal however early ends the watch the
// same way.
#include "cli/watch_command.h"

#include <CLI/CLI.hpp>

#include <ctime>
#include <list>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/calendar.h"
#include "link/connection.h"
#include "link/device_identity.h"
#include "cli/exit_code_help.h"
#include "cli/exit_codes.h"
#include "cli/json_splicers.h"
#include "link/lib_usb.h"
#include "cli/stop_signals.h"

namespace tessaly::cli {
namespace {

// Local time, to the second: what a user compares with the clock on the wall.
std::string Timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    platform::LocalTime(now, local);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}

class TerminalSink final : public StatusSink {
public:
    TerminalSink(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    void SetIcon(Icon) override {}  // the text says the same
    // The monitor starts from "Not connected." before it has looked: a terminal shows the state
    // only once the first poll has found it.
    void SetText(const std::string& text) override {
        m_current = text;
        if (m_bPolled) Show();
    }
    // The status line cannot say why a splicer that is there stays "Not connected.": say it
    // once, and again only when the reason changes or the open has worked in between.
    void Polled(PollResult result, const OpenError& error) override {
        m_bPolled = true;
        Show();
        if (result == PollResult::OpenFailed &&
            (m_last != PollResult::OpenFailed || error.step != m_lastError.step ||
             error.error != m_lastError.error)) {
            m_err << Timestamp() << "  tessaly-cli: " << CouldNotOpenText(error) << std::endl;
        }
        if (result != PollResult::StillOpen) {
            m_last = result;
            m_lastError = error;
        }
    }

private:
    void Show() {
        if (m_current == m_shown) return;
        m_shown = m_current;
        m_out << Timestamp() << "  " << m_shown << std::endl;  // flushed: often read through a pipe
    }

    std::ostream& m_out;
    std::ostream& m_err;
    bool m_bPolled = false;
    std::string m_current;
    std::string m_shown;
    PollResult m_last = PollResult::NotFound;
    OpenError m_lastError;
};

// watch --json: the state changes as events. A splicer is "arrived" when a poll first finds it,
// then "identified", "unidentified" or "open-failed" (again only when the reason changes), and
// "left" when it is gone, with what was known of it.
class JsonSink final : public StatusSink {
public:
    JsonSink(JsonReport& report, const DeviceIdentity& identity) : m_report(report), m_identity(identity) {}

    void SetIcon(Icon) override {}
    void SetText(const std::string&) override {}
    void Polled(PollResult result, const OpenError& error) override {
        switch (result) {
        case PollResult::StillOpen: return;
        case PollResult::NotFound:
        case PollResult::Lost:
            if (m_bPresent) Report(WatchEventKind::Left);
            m_bPresent = false;
            m_known = SplicerRecord{};
            break;
        case PollResult::Identified:
            Arrive();
            m_known = IdentifiedSplicer(m_identity);
            Report(WatchEventKind::Identified);
            break;
        case PollResult::Unidentified:
            Arrive();
            m_known = UnidentifiedSplicer("it did not identify itself");
            Report(WatchEventKind::Unidentified);
            break;
        case PollResult::OpenFailed: {
            const bool changed = !m_bPresent || m_last != PollResult::OpenFailed || error.step != m_lastError.step ||
                                 error.error != m_lastError.error;
            Arrive();
            m_known = UnidentifiedSplicer(CouldNotOpenText(error));
            if (changed) Report(WatchEventKind::OpenFailed);
            break;
        }
        }
        m_last = result;
        m_lastError = error;
    }

private:
    void Arrive() {
        if (m_bPresent) return;
        m_bPresent = true;
        m_known = SplicerRecord{};
        Report(WatchEventKind::Arrived);
    }
    void Report(WatchEventKind kind) {
        WatchRecord event;
        event.kind = kind;
        event.splicer = m_known;
        ReportWatchEvent(m_report, event);
    }

    JsonReport& m_report;
    const DeviceIdentity& m_identity;
    bool m_bPresent = false;
    SplicerRecord m_known;
    PollResult m_last = PollResult::NotFound;
    OpenError m_lastError;
};

// Every splicer on the bus, each on a link of its own, polled as the monitor polls one: the
// bus is searched every 2 s, a new splicer is opened and identified, one that failed to open is
// tried again at the next poll, and one that leaves is closed.
class CEverySplicer {
public:
    explicit CEverySplicer(const UsbApi& usb) : m_usb(usb), m_scan(usb) { m_scan.Init(); }

    // One poll: the events it brought, in order (those who left first).
    std::vector<WatchEvent> Poll() {
        std::vector<WatchEvent> events;
        const std::vector<FoundSplicer> found = m_scan.FindSplicers(true);
        std::vector<bool> known(found.size(), false);
        for (auto it = m_watched.begin(); it != m_watched.end();) {
            bool present = false;
            for (size_t i = 0; i < found.size(); ++i) {
                if (PathOf(found[i]) != it->path) continue;
                present = known[i] = true;
            }
            if (present) {
                ++it;
                continue;
            }
            events.push_back(Event(WatchEvent::Kind::Left, it->place, it->identity));
            it = m_watched.erase(it);  // closes its link
        }
        for (size_t i = 0; i < found.size(); ++i) {
            if (known[i]) continue;
            m_watched.push_back({PathOf(found[i]), found[i], std::make_unique<CLibUSB>(m_usb), {}, {}});
            events.push_back(Event(WatchEvent::Kind::Arrived, found[i], {}));
        }
        for (auto it = m_watched.begin(); it != m_watched.end();) {
            if (it->link->IsOpen()) {
                ++it;
                continue;
            }
            const FoundSplicer* at = nullptr;
            for (const FoundSplicer& f : found)
                if (PathOf(f) == it->path) at = &f;
            OpenError error;
            const PollResult r = OpenAndIdentify(*it->link, *at, it->identity, &error);
            if (r == PollResult::Identified) {
                events.push_back(Event(WatchEvent::Kind::Identified, it->place, it->identity));
            } else if (r == PollResult::OpenFailed &&
                       (error.step != it->lastError.step || error.error != it->lastError.error)) {
                WatchEvent e = Event(WatchEvent::Kind::OpenFailed, it->place, {});
                e.error = error;
                events.push_back(e);
            }
            // Opened again (or gone): a later failure for the same reason is news again.
            it->lastError = r == PollResult::OpenFailed ? error : OpenError{};
            if (r == PollResult::Lost) {
                it = m_watched.erase(it);  // seen anew if it comes back
                continue;
            }
            ++it;
        }
        return events;
    }

    // How many watched splicers have identified themselves.
    int Identified() const {
        int n = 0;
        for (const Watched& w : m_watched) n += w.identity.Identified() ? 1 : 0;
        return n;
    }

private:
    struct Watched {
        std::string path;  // bus and device file names: a new plug is a new device
        FoundSplicer place;
        std::unique_ptr<CLibUSB> link;
        DeviceIdentity identity;
        OpenError lastError;
    };

    static std::string PathOf(const FoundSplicer& f) {
        return std::string(f.device->bus != nullptr ? f.device->bus->dirname : "") + "/" + f.device->filename;
    }

    static WatchEvent Event(WatchEvent::Kind kind, const FoundSplicer& place, const DeviceIdentity& identity) {
        WatchEvent e;
        e.kind = kind;
        e.time = Timestamp();
        e.port = place.port;
        e.bus = place.bus;
        e.address = place.address;
        e.identity = identity;
        return e;
    }

    const UsbApi& m_usb;
    CLibUSB m_scan;  // searches the bus; opens nothing
    std::list<Watched> m_watched;
};

// The text of every splicer's events. With one splicer its lines are the monitor's: its
// connected status line, and "Not connected." when it leaves.
class EveryLines {
public:
    EveryLines(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    void Show(const std::vector<WatchEvent>& events, int identifiedNow) {
        for (const WatchEvent& e : events) {
            switch (e.kind) {
            case WatchEvent::Kind::Identified: Line(e.time, ConnectedStatusText(e.identity)); break;
            case WatchEvent::Kind::Left:
                if (!e.identity.Identified()) break;
                --m_identified;
                // The last one gone: the bus's state, as with one splicer.
                Line(e.time, m_identified > 0 ? "Disconnected.    SN: " + e.identity.Serial() : kNotConnectedText);
                break;
            default: break;
            }
            if (e.kind == WatchEvent::Kind::Identified) ++m_identified;
        }
        // The first poll says what it found, even when it found nothing to show.
        if (!m_bShown && identifiedNow == 0) Line(Timestamp(), kNotConnectedText);
        m_bShown = true;
        for (const WatchEvent& e : events) {
            if (e.kind == WatchEvent::Kind::OpenFailed)
                m_err << e.time << "  tessaly-cli: " << CouldNotOpenText(e.error) << std::endl;
        }
    }

private:
    void Line(const std::string& time, const std::string& text) {
        m_bShown = true;
        m_out << time << "  " << text << std::endl;  // flushed: often read through a pipe
    }

    std::ostream& m_out;
    std::ostream& m_err;
    bool m_bShown = false;
    int m_identified = 0;
};

// An event of every splicer's watch as --json reports it.
WatchRecord Record(const WatchEvent& e) {
    WatchRecord record;
    switch (e.kind) {
    case WatchEvent::Kind::Arrived: record.kind = WatchEventKind::Arrived; break;
    case WatchEvent::Kind::Identified: record.kind = WatchEventKind::Identified; break;
    case WatchEvent::Kind::OpenFailed: record.kind = WatchEventKind::OpenFailed; break;
    case WatchEvent::Kind::Left: record.kind = WatchEventKind::Left; break;
    }
    if (e.kind == WatchEvent::Kind::OpenFailed) record.splicer = UnidentifiedSplicer(CouldNotOpenText(e.error));
    else if (e.identity.Identified()) record.splicer = IdentifiedSplicer(e.identity);
    record.splicer.port = e.port;
    record.splicer.bus = e.bus;
    record.splicer.device = e.address;
    return record;
}

// Polls every splicer until the stop token is set, then closes every link. With `json`, the
// events are its lines instead of the text.
void WatchEverySplicer(const UsbApi& usb, const StopToken& stop, std::ostream& out, std::ostream& err,
                       JsonReport* json) {
    CEverySplicer every(usb);
    EveryLines lines(out, err);
    for (;;) {
        const std::vector<WatchEvent> events = every.Poll();
        if (json != nullptr) {
            for (const WatchEvent& e : events) ReportWatchEvent(*json, Record(e));
        } else {
            lines.Show(events, every.Identified());
        }
        for (int step = 0; step < kMonitorStepsPerPoll; ++step) {
            if (stop.StopRequested()) return;
            std::this_thread::sleep_for(kMonitorStep);
        }
    }
}

}  // namespace

VerbEntry DefineWatch(CLI::App& command) {
    command.footer(
        "Prints the connection state at start and at every change, one line each, with\n"
        "the local time; the bus is searched every 2 seconds. Ctrl-C (SIGINT) or SIGTERM\n"
        "ends it. Why an attached splicer cannot be opened goes to stderr. With several\n"
        "splicers each is shown by its status line, \"Disconnected.    SN: ...\" when it\n"
        "leaves while others stay; --serial or --port follows one splicer.\n" +
        ExitCodesHelp(command.get_name(), {kExitOk, kExitNoUsbLibrary, kExitUsage}));
    return [](const VerbContext& context) {
        // Loaded here, after the stop handlers: loading and starting the library takes a while.
        const UsbApi* usb = context.usb ? context.usb : LoadUsbLibraryFor(context.err);
        if (usb == nullptr) return kExitNoUsbLibrary;
        // The signal guard's token: a stop that came while the library was loading ends the
        // first wait.
        if (context.choice.Any()) {
            WatchEverySplicer(*usb, StopSignals::Token(), context.out, context.err, context.json);
            return kExitOk;
        }
        CLibUSB link(*usb);
        link.Init();
        DeviceIdentity identity;
        TerminalSink text(context.out, context.err);
        std::optional<JsonSink> json;
        if (context.json) json.emplace(*context.json, identity);
        CConnectionMonitor monitor(link, identity, json ? static_cast<StatusSink&>(*json) : text, nullptr,
                                   context.choice);
        monitor.Run(StopSignals::Token());  // closes the link when stopped
        return kExitOk;
    };
}

}  // namespace tessaly::cli
