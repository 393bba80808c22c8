// `tessaly-cli flash`: the Firmware page's dispatch and upload with a terminal for a window.
// Progress goes to stderr, one line per file (redrawn in place on a terminal, or as --progress
// asks); the closing text goes to stdout; the page's message boxes become stderr lines. With --json the
// report takes the upload's events and its result instead. With --wait the splicer is then
// followed through its restart (restart_wait.h): its versions before and after go to stdout,
// as data beside the closing text; what went wrong goes to stderr.
#include "cli/flash_command.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstring>
#include <cstdio>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>

#include "link/connection.h"
#include "platform/console.h"
#include "link/device_identity.h"
#include "cli/exit_code_help.h"
#include "cli/exit_codes.h"
#include "cli/json_report.h"
#include "cli/json_splicers.h"
#include "cli/progress_line.h"
#include "cli/restart_wait.h"
#include "firmware/firmware_kinds.h"
#include "firmware/firmware_package.h"
#include "firmware/firmware_texts.h"
#include "firmware/firmware_upload.h"
#include "link/lib_usb.h"
#include "cli/stop_signals.h"

namespace tessaly::cli {

namespace {

int ExitCodeOf(UploadOutcome outcome) {
    switch (outcome) {
    case UploadOutcome::Complete: return kExitOk;
    case UploadOutcome::Empty: return kExitFlashNothing;
    case UploadOutcome::InvalidFile: return kExitFlashInvalidFile;
    case UploadOutcome::Timeout: return kExitFlashTimeout;
    case UploadOutcome::AccessDenied: return kExitFlashAccessDenied;
    case UploadOutcome::NotConnected: return kExitFlashNotConnected;
    case UploadOutcome::FileTooLarge: return kExitFlashTooLarge;
    case UploadOutcome::ReadError: return kExitFlashReadError;
    case UploadOutcome::Stopped: return kExitFlashStopped;
    }
    return kExitFlashInvalidFile;
}

constexpr const char* kTextGivenUp = "given up after ten bad replies";

// One line per file on stderr. On a terminal the line is redrawn whenever its percentage
// changes; elsewhere only the finished line is written, so logs stay readable.
class TerminalProgress final : public JobObserver {
public:
    TerminalProgress(std::ostream& err, bool terminal) : m_err(err), m_bTerminal(terminal) {}
    void ItemStarted(const JobItem& file) override {
        m_name = file.name;
        m_size = file.size;
        m_sent = 0;
        m_percent = -1;
        Draw();
    }
    void Progress(int, uint64_t sent, uint64_t size) override {
        m_sent = sent;
        const int percent = size == 0 ? 100 : static_cast<int>(uint64_t{100} * sent / size);
        if (percent != m_percent) Draw();
    }
    void ItemEnded(int, int, bool givenUp) override {
        if (m_bTerminal) m_err << '\r';
        Line(givenUp ? kTextGivenUp : "sent");
        m_err << '\n' << std::flush;
    }

private:
    void Line(const char* state) {
        const int percent = m_size == 0 ? 100 : static_cast<int>(uint64_t{100} * m_sent / m_size);
        m_err << std::left << std::setw(12) << m_name << std::right << std::setw(4) << percent
              << "%  " << m_sent << " of " << m_size << " bytes";
        if (*state) m_err << "  " << state;
        if (m_bTerminal) m_err << "\x1b[K";  // clears what a longer line left
    }
    void Draw() {
        m_percent = m_size == 0 ? 100 : static_cast<int>(uint64_t{100} * m_sent / m_size);
        if (!m_bTerminal) return;
        m_err << '\r';
        Line("");
        m_err << std::flush;
    }

    std::ostream& m_err;
    const bool m_bTerminal;
    std::string m_name;
    uint64_t m_size = 0;
    uint64_t m_sent = 0;
    int m_percent = -1;
};

// --progress: a bar or plain lines per file, or nothing.
class ModeProgress final : public JobObserver {
public:
    ModeProgress(std::ostream& err, ProgressMode mode) : m_line(err, mode) {}
    void ItemStarted(const JobItem& file) override { m_line.Start(file.name, file.size); }
    void Progress(int, uint64_t sent, uint64_t size) override { m_line.Update(sent, size); }
    void ItemEnded(int, int, bool givenUp) override { m_line.End(givenUp ? kTextGivenUp : "sent"); }
    ProgressLine& Line() { return m_line; }

private:
    ProgressLine m_line;
};

const char* OutcomeName(UploadOutcome outcome) {
    switch (outcome) {
    case UploadOutcome::Empty: return "empty";
    case UploadOutcome::Complete: return "complete";
    case UploadOutcome::InvalidFile: return "invalid-file";
    case UploadOutcome::Timeout: return "timeout";
    case UploadOutcome::AccessDenied: return "access-denied";
    case UploadOutcome::NotConnected: return "not-connected";
    case UploadOutcome::FileTooLarge: return "file-too-large";
    case UploadOutcome::ReadError: return "read-error";
    case UploadOutcome::Stopped: return "stopped";
    }
    return "unknown";
}

const char* RestartOutcomeName(RestartOutcome outcome) {
    switch (outcome) {
    case RestartOutcome::Restarted: return "restarted";
    case RestartOutcome::Unchanged: return "unchanged";
    case RestartOutcome::NotLeft: return "not-left";
    case RestartOutcome::NotBack: return "not-back";
    case RestartOutcome::Stopped: return "stopped";
    }
    return "unknown";
}

// What --wait saw: the identity before the upload and, once back, after it.
struct RestartReport {
    const DeviceIdentity& before;
    const RestartResult& wait;
};

SplicerRecord RecordOf(const DeviceIdentity& identity) {
    return identity.Identified() ? IdentifiedSplicer(identity) : UnidentifiedSplicer({});
}

// flash --json's result: how the upload ended, and how many files got through; with --wait,
// how the restart went.
void SetUploadResult(JsonReport& report, const UploadResult& upload, const RestartReport* restart = nullptr) {
    report.SetResult([&](JsonWriter& json) {
        json.Key("outcome").String(OutcomeName(upload.outcome)).Key("text").String(EndingText(upload));
        json.Key("files_sent").Number(upload.filesSent).Key("files_given_up").Number(upload.filesGivenUp);
        if (restart == nullptr) return;
        json.Key("restart").OpenObject().Key("outcome").String(RestartOutcomeName(restart->wait.outcome));
        json.Key("before");
        WriteSplicer(json, RecordOf(restart->before));
        const bool back = restart->wait.outcome == RestartOutcome::Restarted || restart->wait.outcome == RestartOutcome::Unchanged;
        if (back) {
            json.Key("after");
            WriteSplicer(json, RecordOf(restart->wait.after));
        }
        json.CloseObject();
    });
}

// --wait's value: "true" when given bare (CLI11's flag value), else whole seconds.
constexpr int kMaxWaitSeconds = 86400;
std::optional<int> WaitSeconds(const std::string& value) {
    if (value == "true") return static_cast<int>(kRestartWaitDefault.count());
    int seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (ec != std::errc{} || end != value.data() + value.size() || seconds < 1 || seconds > kMaxWaitSeconds)
        return std::nullopt;
    return seconds;
}

std::string VersionText(const DeviceIdentity& identity) {
    return identity.Identified() ? FormatVersion(identity.Version()) : "unknown";
}

// After "Complete.": follows the splicer through its restart and says how it went.
int WaitAndSay(CLibUSB& link, const VerbContext& context, const DeviceIdentity& before, int seconds,
               const UploadResult& upload, ProgressLine* line) {
    if (context.json == nullptr && context.progress != ProgressMode::None) {
        constexpr const char* kWaiting = "Waiting for the splicer to restart...";
        if (line) {
            line->Say(kWaiting);
        } else {
            context.err << kWaiting << '\n' << std::flush;
        }
    }
    const RestartResult wait = WaitForRestart(link, context.choice, before, std::chrono::seconds(seconds), StopSignals::Token());
    if (context.json) {
        const RestartReport report{before, wait};
        SetUploadResult(*context.json, upload, &report);
    }
    const std::string within = std::to_string(seconds) + " s";
    switch (wait.outcome) {
    case RestartOutcome::Restarted:
    case RestartOutcome::Unchanged:
        context.out << "Version: " << VersionText(before) << " -> " << VersionText(wait.after) << '\n';
        if (wait.outcome == RestartOutcome::Restarted) return kExitOk;
        context.err << "tessaly-cli: the splicer came back with version " << VersionText(wait.after) << " unchanged\n";
        return kExitFlashVersionUnchanged;
    case RestartOutcome::NotLeft:
        context.err << "tessaly-cli: the splicer did not restart within " << within << '\n';
        return kExitFlashNotBack;
    case RestartOutcome::NotBack:
        context.err << "tessaly-cli: the splicer left the bus and was not back within " << within << '\n';
        return kExitFlashNotBack;
    case RestartOutcome::Stopped:
        context.err << "tessaly-cli: stopped while waiting for the splicer to restart\n";
        return kExitFlashStopped;
    }
    return kExitFlashNotBack;
}

const char* PlannedStateName(PlannedState state) {
    switch (state) {
    case PlannedState::Ready: return "ready";
    case PlannedState::TooLarge: return "too-large";
    case PlannedState::NotAFile: return "not-a-file";
    case PlannedState::Unopenable: return "unopenable";
    }
    return "unknown";
}

int ExitCodeOf(PrepareOutcome outcome) {
    switch (outcome) {
    case PrepareOutcome::Ready: return kExitOk;
    case PrepareOutcome::InvalidFile: return kExitFlashInvalidFile;
    case PrepareOutcome::StagingUnsafe: return kExitFlashStagingUnsafe;
    case PrepareOutcome::AccessDenied: return kExitFlashAccessDenied;
    case PrepareOutcome::TooLarge: return kExitFlashTooLarge;
    case PrepareOutcome::NoSpace: return kExitFlashNoSpace;
    case PrepareOutcome::Stopped: return kExitFlashStopped;
    case PrepareOutcome::NotConnected: return kExitFlashNotConnected;
    }
    return kExitFlashInvalidFile;
}

// Why a package was not staged: the page's message (unless the run has said it already), then
// the reason on a line of its own, unless the message holds it. A full disk is told by its
// reason, which names the folder and the bytes needed, rather than by the page's "Invalid file".
void SayWhyNotStaged(const PrepareResult& prepared, std::ostream& err, bool messageSaid) {
    const bool noSpace = prepared.outcome == PrepareOutcome::NoSpace;
    if (!messageSaid && !noSpace) err << PrepareFailureText(prepared) << '\n';
    if (noSpace) {
        err << prepared.reason << '\n';
    } else if (!prepared.reason.empty() && prepared.outcome != PrepareOutcome::StagingUnsafe) {
        err << "tessaly-cli: " << prepared.reason << '\n';
    }
}

// Anything named that is no file is refused before anything else is done: opening a FIFO
// would wait for a writer for good.
bool AllAreFiles(const std::vector<std::string>& files, std::ostream& err) {
    for (const std::string& path : files) {
        if (const std::string what = DescribeNonFile(path); !what.empty()) {
            err << FillIn(FillIn(kTextNotAFile, path), what) << '\n';
            return false;
        }
    }
    return true;
}

// flash --dry-run --json's result: what would be sent and dropped.
void SetDryRunResult(JsonReport& report, const FilesPlan& planned, UploadOutcome outcome) {
    report.SetResult([&](JsonWriter& json) {
        json.Key("dry_run").Bool(true).Key("package").Bool(planned.package).Key("outcome").String(OutcomeName(outcome));
        json.Key("send").OpenArray();
        for (const PlannedFile& file : planned.upload.accepted) {
            json.OpenObject().Key("name").String(file.name).Key("kind").Number(file.code);
            json.Key("size").Unsigned(file.size).Key("blocks").Unsigned((file.size + kFirmwareBlockBytes - 1) / kFirmwareBlockBytes);
            json.Key("state").String(PlannedStateName(file.state)).CloseObject();
        }
        json.CloseArray().Key("drop").OpenArray();
        for (const std::string& path : planned.upload.dropped) json.String(path);
        json.CloseArray();
    });
}

constexpr const char* kTextNoMembers = "Nothing to send: the package holds no members.";
constexpr const char* kTextDryRunStopped = "Dry run stopped before the package was checked whole; nothing was sent.";

// What a run would do with the chosen files: the run's own planning with writing off, no USB
// and nothing written to the disk.
int DryRun(OpenedPaths opened, const std::vector<std::string>& files, std::ostream& out, std::ostream& err,
           JsonReport* json) {
    if (opened.kind == PathsAre::EmptyArchive) {
        out << kTextNoMembers << '\n';
        return kExitFlashNothing;
    }
    const FilesPlan planned = PlanFiles(std::move(opened), files, StageOptions{true, &StopSignals::Token()});
    // Nothing was being uploaded: the page's stop text would say otherwise.
    if (planned.prepared.outcome == PrepareOutcome::Stopped) {
        err << kTextDryRunStopped << '\n';
        return kExitFlashStopped;
    }
    if (planned.prepared.outcome != PrepareOutcome::Ready) {
        SayWhyNotStaged(planned.prepared, err, false);
        return ExitCodeOf(planned.prepared.outcome);
    }
    if (planned.package) out << "Package read and checked (every member's size and crc-32); nothing staged\n";
    const UploadPlan& plan = planned.upload;
    if (plan.empty) {
        out << kTextNoMembers << '\n';
        return kExitFlashNothing;
    }
    std::ostringstream sent, dropped;
    for (const std::string& path : plan.dropped) {
        const std::string name(FileNameOf(path));
        dropped << "  " << std::left << std::setw(24) << (name.empty() ? path : name)
                << (name.empty() ? "a folder entry" : "not a firmware name") << '\n';
    }
    for (const PlannedFile& file : plan.accepted) {
        sent << "  " << std::left << std::setw(12) << file.name << "0x" << std::hex << std::uppercase
             << int{file.code} << std::dec << "  ";
        if (file.state == PlannedState::Unopenable || file.state == PlannedState::NotAFile) {
            sent << "cannot be opened: the run would end here with \"" << kTextAccessDenied << "\"\n";
            continue;
        }
        sent << std::right << std::setw(10) << file.size << std::setw(8)
             << (file.size + kFirmwareBlockBytes - 1) / kFirmwareBlockBytes;
        if (file.state == PlannedState::TooLarge) sent << "  too large: nothing would be sent";
        sent << '\n';
    }
    out << "Would send (" << (planned.package ? "package" : "per file") << "):\n"
        << "  NAME        KIND        SIZE  BLOCKS\n"
        << (plan.accepted.empty() ? "  (nothing)\n" : sent.str());
    if (!dropped.str().empty()) out << "Would drop:\n" << dropped.str();
    const UploadOutcome outcome = plan.Outcome();
    if (outcome == UploadOutcome::InvalidFile) out << kTextInvalidFile << '\n';
    if (json) SetDryRunResult(*json, planned, outcome);
    return ExitCodeOf(outcome);
}

}  // namespace

VerbEntry DefineFlash(CLI::App& command) {
    auto files = std::make_shared<std::vector<std::string>>();
    auto dryRun = std::make_shared<bool>(false);
    auto wait = std::make_shared<std::string>();
    command.add_option("FILE", *files,
                       "Firmware images, or one package (a ZIP archive)")
        ->required();
    CLI::Option* dryRunOption = command.add_flag("--dry-run", *dryRun,
                                                 "List what would be sent and dropped; no USB at all");
    command
        .add_flag("--wait", *wait,
                  "After \"Complete.\", wait up to SECONDS (" + std::to_string(kRestartWaitDefault.count()) +
                      ") for the splicer to restart; print its version before and after")
        ->type_name("[=SECONDS]")
        ->check(CLI::Validator(
            [](std::string& value) {
                return WaitSeconds(value) ? std::string()
                                          : "SECONDS must be a whole number from 1 to " + std::to_string(kMaxWaitSeconds);
            },
            "", ""))
        ->excludes(dryRunOption);
    command.footer(std::string(
        "One file that opens as a ZIP archive is a package: its members are checked,\n"
        "staged in the user's own folder ($TMPDIR/RUD8A, else $XDG_RUNTIME_DIR/RUD8A,\n"
        "else /tmp/RUD8A-<uid>) and sent in archive order; --dry-run reads and checks\n"
        "them without writing. Anything else is sent as plain files. Files whose names\n"
        "are no firmware names are dropped; a FIFO, socket, device or folder is refused.\n"
        "--wait: only after \"Complete.\"; the splicer chosen by --serial or --port, else\n"
        "the one flashed (by its serial number) must leave the bus and come back; then\n"
        "\"Version: OLD -> NEW\" goes to stdout. A stop signal ends the wait (exit 26).\n") +
        ExitCodesHelp(command.get_name(), {kExitOk, kExitNotFound, kExitOpenFailed, kExitNoUsbLibrary, kExitAmbiguous,
                                           kExitFlashInvalidFile,
                                           kExitFlashTimeout, kExitFlashAccessDenied, kExitFlashNotConnected,
                                           kExitFlashTooLarge, kExitFlashReadError, kExitFlashStopped,
                                           kExitFlashStagingUnsafe, kExitFlashNothing, kExitFlashNoSpace,
                                           kExitFlashNotBack, kExitFlashVersionUnchanged, kExitUsage}));
    return [files, dryRun, wait](const VerbContext& context) {
        // A stop signal (StopSignals, in place before this) ends the run at any step before the
        // first packet, and after that at the upload's next exchange, never mid-packet.
        const StopToken& stop = StopSignals::Token();
        if (!AllAreFiles(*files, context.err)) return kExitFlashAccessDenied;
        // The archive is opened once, here, and staged only once a splicer is open.
        OpenedPaths opened = OpenPackage(*files);
        if (*dryRun) return DryRun(std::move(opened), *files, context.out, context.err, context.json);
        // What the window takes for a plain file, and the reader refuses, is a package of nothing.
        if (opened.kind == PathsAre::EmptyArchive) {
            context.out << kTextNoMembers << '\n';
            return kExitFlashNothing;
        }

        // Loaded here, not before the entry: a dry run needs no USB library.
        const UsbApi* usb = context.usb ? context.usb : LoadUsbLibraryFor(context.err);
        if (usb == nullptr) return kExitNoUsbLibrary;
        CLibUSB link(*usb);
        auto stopped = [&] {
            context.err << kTextStopped << '\n';
            return kExitFlashStopped;
        };
        if (stop.StopRequested()) return stopped();
        DeviceIdentity identity;
        PollResult found;
        if (const int code = OpenSplicerFor(link, context.choice, identity, found, context.err); code != kExitOk)
            return code;
        if (found == PollResult::OpenFailed) return kExitOpenFailed;
        // Not found: the upload itself says "Error: Device is not connected.".
        if (stop.StopRequested()) return stopped();

        // Today's lines, the --progress line, or the JSON events.
        TerminalProgress lines(context.err, platform::ErrorIsTerminal());
        std::optional<ModeProgress> chosen;
        if (context.progress != ProgressMode::Unset && context.json == nullptr) chosen.emplace(context.err, context.progress);
        JobObserver& progress = context.json ? context.json->Job() : chosen ? static_cast<JobObserver&>(*chosen) : lines;
        UploadHost host{progress, &stop};
        host.holdOffSleep = true;
        const FilesResult result = RunFiles(std::move(opened), *files, link, host);
        if (context.json && result.outcome == FilesOutcome::Uploaded) SetUploadResult(*context.json, result.upload);

        // The page's message box, never written into a --progress line; what the page cannot say
        // follows.
        if (const std::string message = FilesMessage(result); !message.empty()) {
            if (chosen) {
                chosen->Line().Say(message);
            } else {
                context.err << message << '\n';
            }
        }
        if (result.outcome == FilesOutcome::NotConnected) return kExitFlashNotConnected;
        if (result.outcome != FilesOutcome::Uploaded) {
            SayWhyNotStaged(result.prepared, context.err, true);
            return ExitCodeOf(result.prepared.outcome);
        }
        if (result.upload.outcome == UploadOutcome::Empty) {
            context.out << kTextNoMembers << '\n';
        } else if (!EndedEarly(result.upload.outcome)) {
            context.out << EndingText(result.upload) << '\n';
        }
        if (result.upload.outcome == UploadOutcome::Complete && !wait->empty()) {
            context.out << std::flush;
            return WaitAndSay(link, context, identity, WaitSeconds(*wait).value_or(0), result.upload,
                              chosen ? &chosen->Line() : nullptr);
        }
        return ExitCodeOf(result.upload.outcome);
    };
}

}  // namespace tessaly::cli
