// `tessaly-cli watch`. The monitor runs on the main thread; a stop signal only sets the
// monitor's stop flag (StopSignals), which it tests every 100 ms while it waits. The handlers
// are in place before the USB library is loaded, so a signal however early ends the watch the
// same way.
#include "cli/watch_command.h"

#include <CLI/CLI.hpp>

#include <ctime>
#include <optional>
#include <ostream>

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
            m_known = ListedSplicer{};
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
        m_known = ListedSplicer{};
        Report(WatchEventKind::Arrived);
    }
    void Report(WatchEventKind kind) {
        WatchEvent event;
        event.kind = kind;
        event.splicer = m_known;
        ReportWatchEvent(m_report, event);
    }

    JsonReport& m_report;
    const DeviceIdentity& m_identity;
    bool m_bPresent = false;
    ListedSplicer m_known;
    PollResult m_last = PollResult::NotFound;
    OpenError m_lastError;
};

}  // namespace

VerbEntry DefineWatch(CLI::App& command) {
    command.footer(
        "Prints the connection state at start and at every change, one line each, with\n"
        "the local time; the bus is searched every 2 seconds. Ctrl-C (SIGINT) or SIGTERM\n"
        "ends it. Why an attached splicer cannot be opened goes to stderr.\n" +
        ExitCodesHelp(command.get_name(), {kExitOk, kExitNoUsbLibrary, kExitUsage}));
    return [](const VerbContext& context) {
        // Loaded here, after the stop handlers: loading and starting the library takes a while.
        const UsbApi* usb = context.usb ? context.usb : LoadUsbLibraryFor(context.err);
        if (usb == nullptr) return kExitNoUsbLibrary;
        CLibUSB link(*usb);
        link.Init();
        DeviceIdentity identity;
        TerminalSink text(context.out, context.err);
        std::optional<JsonSink> json;
        if (context.json) json.emplace(*context.json, identity);
        CConnectionMonitor monitor(link, identity, json ? static_cast<StatusSink&>(*json) : text);
        // The signal guard's token: a stop that came while the library was loading ends the
        // first wait.
        monitor.Run(StopSignals::Token());  // closes the link when stopped
        return kExitOk;
    };
}

}  // namespace tessaly::cli
