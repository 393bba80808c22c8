// The terminal side of the history and image verbs.
#include "cli/receive_terminal.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "platform/console.h"
#include "platform/error_text.h"
#include "cli/exit_code_help.h"
#include "cli/exit_codes.h"
#include "history/history_texts.h"
#include "history/receive_picture.h"
#include "platform/interrupt.h"
#include "cli/stop_signals.h"

namespace tessaly::cli {

std::string ReceiveExitCodesHelp(std::string_view verb) {
    // Every code that ExitCodeOf returns is in this list, so an outcome mapped to a new code needs
    // that code added here for --help to show it.
    return ExitCodesHelp(verb, {kExitOk, kExitNotFound, kExitOpenFailed, kExitNoUsbLibrary, kExitAmbiguous, kExitAllocFailed,
                                kExitImageOutOfLimit, kExitSendFailed, kExitObjectNotFound, kExitTooLarge,
                                kExitReceiveFailed, kExitBadImage, kExitCreateFailed, kExitUsage, kExitStopped});
}

void AddOutputOption(CLI::App& command, std::string& output, std::string_view kind, std::string_view extension) {
    // The help text is built from its parts: kind CSV with extension .csv reads: CSV file (".csv"
    // added unless named), a folder, or -.
    command.add_option("-o,--output", output,
                       std::string(kind) + " file (\"" + std::string(extension) + "\" added unless named), a folder, or " +
                           kStandardOutputName)
        ->type_name("FILE");
}

std::string OutputHelp(std::string_view defaultName) {
    return "Without -o the file is " + std::string(defaultName) + " in the current folder; -o DIR\n"
           "puts that name in DIR. Such a name never replaces a file: -2, -3... is\n"
           "added. A file named by -o is replaced, keeping its mode (not when it is\n"
           "read-only); a link leads to its target; a pipe or device is written into.\n";
}

TerminalReceiveHost::TerminalReceiveHost(std::ostream& err, std::string output, bool progress, ProgressMode mode,
                                         JsonReport* json)
    : m_err(err), m_json(json), m_output(std::move(output)), m_progress(progress),
      m_terminal(platform::ErrorIsTerminal()) {
    // A ProgressLine is built only when --progress was given and no JSON report takes the events,
    // which keeps its precondition that the mode is not Unset; otherwise the older percentage text
    // below is used.
    if (mode != ProgressMode::Unset && json == nullptr) m_line.emplace(err, mode);
}

// Ending any open line here keeps whatever prints next from landing after a redrawn percentage.
TerminalReceiveHost::~TerminalReceiveHost() { EndLine(); }

history::ReceiveHost TerminalReceiveHost::Host() {
    // With a JSON report its job observer takes the events, so none of this object's text progress
    // runs; the UI, settings and clock roles stay with this object, and the stop token comes from
    // StopSignals.
    JobObserver& events = m_json ? m_json->Job() : *this;
    return {events, *this, *this, *this, {}, &StopSignals::Token()};
}

void TerminalReceiveHost::EndLine() {
    // Both the ProgressLine's bar and this class's own in-place line are closed, and the
    // remembered percentages are cleared so the next item starts fresh.
    if (m_line) m_line->Close();
    if (m_lineOpen) m_err << '\n' << std::flush;
    m_lineOpen = false;
    m_shownPercent = -1;
    m_pendingPercent = -1;
}

void TerminalReceiveHost::ItemStarted(const JobItem& item) {
    if (m_line) m_line->Start(item.name);  // "history", "image 7"
}

void TerminalReceiveHost::Message(JobText id, const std::string& text) {
    if (m_line) {
        // Waiting texts are redrawn in place, while any other message gets a line of its own that
        // first clears an open bar.
        if (id == JobText::Waiting) {
            m_line->Waiting(text);
        } else {
            m_line->Say(m_prefix + text);
        }
        return;
    }
    if (id == JobText::Waiting) {
        // A waiting text replaces the percentage on the in-place line, so the shown and pending
        // percentages are forgotten and the next Progress draws at once.
        m_shownPercent = -1;
        m_pendingPercent = -1;
        ShowProgress(text);
    } else {
        ShowLine(text);
    }
}

void TerminalReceiveHost::Progress(int, uint64_t done, uint64_t total) {
    if (m_line) {
        m_line->Update(done, total);
        return;
    }
    // Unknown totals and totals past INT32_MAX are not shown, since ProgressOf takes a 32-bit
    // signed total.
    if (total == 0 || total > static_cast<uint64_t>(INT32_MAX)) return;
    // done is capped at total before narrowing, so the uint32_t cast cannot wrap.
    const int percent = history::ProgressOf(static_cast<uint32_t>(std::min(done, total)), static_cast<int32_t>(total)).percent;
    if (percent == m_shownPercent) return;
    m_pendingPercent = percent;
    const auto now = MonotonicNow();
    // Within one frame of the last draw a new percentage only becomes pending, while 100% is
    // always drawn at once: with 41% shown, a 42% arriving inside the frame waits in
    // m_pendingPercent for ItemEnded.
    if (m_shownPercent >= 0 && percent != 100 && now - m_shownAt < history::kProgressFrame) return;
    m_shownAt = now;
    m_shownPercent = percent;
    m_pendingPercent = -1;
    ShowProgress(history::kTextReceivingPrefix + std::to_string(percent) + "%");
}

void TerminalReceiveHost::ItemEnded(int, int, bool) {
    if (m_line) {
        m_line->End();
        return;
    }
    // Only a percentage the frame limit held back is drawn here, so the line ends on the last
    // value received.
    if (m_pendingPercent < 0) return;
    m_shownPercent = m_pendingPercent;
    m_pendingPercent = -1;
    ShowProgress(history::kTextReceivingPrefix + std::to_string(m_shownPercent) + "%");
}

void TerminalReceiveHost::ShowProgress(const std::string& text) {
    // Off a terminal nothing is redrawn: each text becomes a line of its own, and only when
    // m_progress is set.
    if (!m_terminal) {
        if (m_progress) m_err << m_prefix << text << '\n' << std::flush;
        return;
    }
    // Redrawn in place: back to the line's start, then clear what a longer text left.
    m_err << '\r' << m_prefix << text << "\x1b[K" << std::flush;
    m_lineOpen = true;
}

void TerminalReceiveHost::ShowLine(const std::string& text) {
    // On a terminal an open in-place line is cleared first, so the message takes its place instead
    // of trailing after it.
    if (m_terminal && m_lineOpen) m_err << '\r' << "\x1b[K";
    m_lineOpen = false;
    m_err << m_prefix << text << '\n' << std::flush;
}

void TerminalReceiveHost::ShowError(const std::string& text) {
    // Errors carry the program's name and always start on a line of their own.
    EndLine();
    m_err << "tessaly-cli: " << m_prefix << text << '\n' << std::flush;
}

namespace {

// '/', and on Windows '\\' too.
bool EndsWithSeparator(const std::string& path) {
    // On POSIX preferred_separator is '/', so the second test repeats the first; on Windows it
    // adds '\\'.
    constexpr auto kPreferred = static_cast<char>(std::filesystem::path::preferred_separator);
    return !path.empty() && (path.back() == '/' || path.back() == kPreferred);
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    // The bytes are handed over as UTF-8 so the path is read the same way on Windows; any error
    // counts as not a folder.
    return std::filesystem::is_directory(std::u8string(path.begin(), path.end()), error);
}

}  // namespace

std::optional<history::SaveTarget> TerminalReceiveHost::AskSavePath(const std::string& defaultName,
                                                                     const history::FileFilter&) {
    using history::SaveKind;
    // Checked first, so a name set by SetOwnName wins over the -o text; SetOutput clears it again.
    if (m_ownName) return history::SaveTarget{m_output, SaveKind::Default};
    if (m_output.empty()) return history::SaveTarget{defaultName, SaveKind::Default};
    if (m_output == kStandardOutputName) return history::SaveTarget{m_output, SaveKind::StandardOutput};
    // A trailing separator counts as a folder even when none exists yet, and an existing folder
    // without one gets the preferred separator added: with out a folder, -o out gives out/
    // followed by the proposed name.
    if (EndsWithSeparator(m_output) || IsFolder(m_output)) {
        const std::string folder = EndsWithSeparator(m_output)
                                       ? m_output
                                       : m_output + static_cast<char>(std::filesystem::path::preferred_separator);
        return history::SaveTarget{folder + defaultName, SaveKind::Default};
    }
    // Any other -o names the user's own file, saved as Chosen so that it may be replaced.
    return history::SaveTarget{m_output, SaveKind::Chosen};
}

int ExitCodeOf(history::ReceiveOutcome outcome) {
    using history::ReceiveOutcome;
    switch (outcome) {
    case ReceiveOutcome::Saved: return kExitOk;
    case ReceiveOutcome::LinkClosed: return kExitNotFound;
    case ReceiveOutcome::AllocFailed: return kExitAllocFailed;
    case ReceiveOutcome::ImageOutOfRange: return kExitImageOutOfLimit;
    case ReceiveOutcome::HeaderFailed: return kExitSendFailed;
    case ReceiveOutcome::NotFound: return kExitObjectNotFound;
    case ReceiveOutcome::TooLarge: return kExitTooLarge;
    case ReceiveOutcome::DataFailed: return kExitReceiveFailed;
    case ReceiveOutcome::BadImage: return kExitBadImage;
    case ReceiveOutcome::Cancelled: return kExitCreateFailed;  // a terminal never cancels
    case ReceiveOutcome::CreateFailed: return kExitCreateFailed;
    case ReceiveOutcome::Stopped: return kExitStopped;
    }
    // Reached only for a value outside the enumerators handled above.
    return kExitCreateFailed;
}

// With the file itself on standard output ("-", /dev/stdout, /proc/self/fd/1), its name after
// it would only corrupt it.
bool IsStandardOutput(const std::string& path) {
    // Either the literal "-" or a path the platform recognises as the file standard output writes
    // to.
    return path == kStandardOutputName || platform::IsStandardOutputFile(path);
}

int ReceiveOnce(const VerbContext& context, history::ReceiveMode mode, const std::string& output, int image) {
    // Done before any file is written, so a size limit becomes a write error instead of ending the
    // program.
    IgnoreFileSizeSignal();
    CLibUSB link(*context.usb);
    // A splicer that cannot be opened returns its code before any host or file exists.
    if (const int code = OpenSplicer(link, context.choice, context.err); code != kExitOk) return code;
    // Progress text is always allowed here, since the single receive is shown as one item.
    TerminalReceiveHost host(context.err, output, true, context.progress, context.json);
    const history::ReceiveResult result = history::Receive(mode, &link, host.Host(), image);
    // The progress line is ended before any result or error text is printed.
    host.EndLine();
    if (result.outcome == history::ReceiveOutcome::Stopped) SayStopped(context.err);
    // The saved path goes to out only when the file itself did not; printed there, it would be
    // appended to the file's bytes.
    if (result.outcome == history::ReceiveOutcome::Saved && !IsStandardOutput(result.path)) {
        context.out << result.path << '\n';
    }
    if (result.outcome == history::ReceiveOutcome::Saved && context.json) {
        context.json->SetResult([&](JsonWriter& json) {
            // The JSON result names standard output as "-", whatever path stood for it.
            json.Key("path").String(IsStandardOutput(result.path) ? kStandardOutputName : result.path);
        });
    }
    if (result.outcome == history::ReceiveOutcome::CreateFailed) SayWhyNotWritten(context.err, result);
    return ExitCodeOf(result.outcome);
}

void SayWhyNotWritten(std::ostream& err, const history::ReceiveResult& result) {
    // "-" is spelled out as standard output, other paths are shown as given, and the error number
    // becomes the system's text.
    const std::string where = result.path == kStandardOutputName ? "standard output" : result.path;
    err << "tessaly-cli: " << where << ": " << tessaly::platform::ErrorText(result.error) << '\n';
}

void SayStopped(std::ostream& err) { err << "tessaly-cli: stopped by a signal; nothing was written\n"; }

void IgnoreFileSizeSignal() { platform::IgnoreFileSizeSignal(); }

}  // namespace tessaly::cli
