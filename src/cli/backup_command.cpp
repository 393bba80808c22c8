/*
 * Runs the backup verb of the command-line tool. It opens the one chosen splicer or, with --all,
 * every attached one, runs backup::RunBackup for each (one thread per splicer when there are
 * several), and reports each splicer on stdout or stderr and, when asked, as JSON events and a
 * JSON result. With --verify it instead checks every backup under DIR against its manifest and
 * reports each problem file by file. The runs' observers all draw through one BackupProgress,
 * whose mutex keeps lines from several threads whole. Each splicer's SplicerRun records how its
 * start went and what the procedure returned, and the exit code is worked out from all of them
 * once every thread has joined.
 */
#include "cli/backup_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "backup/backup_run.h"
#include "backup/verify.h"
#include "cli/exit_code_help.h"
#include "cli/exit_codes.h"
#include "cli/receive_terminal.h"
#include "cli/stop_signals.h"
#include "history/receive_picture.h"
#include "platform/console.h"

namespace tessaly::cli {
namespace {

using backup::BackupOutcome;
using backup::BackupResult;

// CLI11 writes into these through the shared pointer in DefineBackup, and they are read when the
// verb runs. keep 0 means no --keep was given, since the option takes only 1 to 100000.
struct Options {
    std::string folder;
    bool all = false;
    bool verify = false;
    int keep = 0;
};

// One splicer's run as the verb reports it: the procedure's result, or why it never started.
struct SplicerRun {
    std::string serial;  // empty when it did not identify itself
    std::string port;
    std::string place;   // how a line names it: the serial number, else where it sits
    // Tells whether the run reached the backup procedure. When it did not, `result` stays default
    // and `startReason` says why.
    enum class Start { Ok, OpenFailed, NotIdentified } start = Start::Ok;
    std::string startReason;
    BackupResult result;
};

// A failed start outranks the result, which is never filled then. These names are the JSON
// "outcome" values.
const char* OutcomeName(const SplicerRun& run) {
    switch (run.start) {
    case SplicerRun::Start::OpenFailed: return "not-opened";
    case SplicerRun::Start::NotIdentified: return "not-identified";
    case SplicerRun::Start::Ok: break;
    }
    switch (run.result.outcome) {
    case BackupOutcome::Complete: return "complete";
    case BackupOutcome::Busy: return "busy";
    case BackupOutcome::TransferFailed: return "transfer-failed";
    case BackupOutcome::WriteFailed: return "write-failed";
    case BackupOutcome::Stopped: return "stopped";
    }
    return "transfer-failed";
}

// The same split as OutcomeName, mapped to exit codes; only a Complete result gives kExitOk.
int ExitCodeOfRun(const SplicerRun& run) {
    switch (run.start) {
    case SplicerRun::Start::OpenFailed: return kExitOpenFailed;
    case SplicerRun::Start::NotIdentified: return kExitNotIdentified;
    case SplicerRun::Start::Ok: break;
    }
    switch (run.result.outcome) {
    case BackupOutcome::Complete: return kExitOk;
    case BackupOutcome::Busy: return kExitBackupBusy;
    case BackupOutcome::TransferFailed: return kExitBackupTransferFailed;
    case BackupOutcome::WriteFailed: return kExitBackupWriteFailed;
    case BackupOutcome::Stopped: return kExitStopped;
    }
    return kExitBackupTransferFailed;
}

// All complete: 0. A stop asked for by the user: its code. Otherwise the failed splicers' own
// code when they failed alike and none is complete, else 40.
int ExitCodeOfRuns(const std::vector<SplicerRun>& runs) {
    // `shared` holds the last failing code seen (-1: none), and `mixed` is set once two failing
    // codes differ. A stopped run returns its code at once. Busy, Busy gives kExitBackupBusy;
    // Busy, Busy, Complete and Busy, WriteFailed both give kExitBackupSomeFailed.
    int shared = -1;
    bool anyComplete = false, mixed = false;
    for (const SplicerRun& run : runs) {
        const int code = ExitCodeOfRun(run);
        if (code == kExitStopped) return kExitStopped;
        if (code == kExitOk) {
            anyComplete = true;
            continue;
        }
        if (shared >= 0 && shared != code) mixed = true;
        shared = code;
    }
    if (shared < 0) return kExitOk;
    return anyComplete || mixed ? kExitBackupSomeFailed : shared;
}

// Lines from several threads, each written whole; the bar of every splicer on one line.
class BackupProgress {
public:
    // Unset and Auto become Bar when stderr is a terminal and Plain otherwise, so later calls see
    // only None, Plain or Bar.
    BackupProgress(std::ostream& err, ProgressMode mode) : m_err(err), m_mode(mode) {
        if (m_mode == ProgressMode::Unset || m_mode == ProgressMode::Auto)
            m_mode = platform::ErrorIsTerminal() ? ProgressMode::Bar : ProgressMode::Plain;
    }
    ~BackupProgress() { Close(); }

    // Returns the bar's index for Update. The total starts at 1, so the percentage of a bar not
    // yet updated is 0 rather than a division by zero.
    int Add(const std::string& name) {
        std::lock_guard lock(m_mutex);
        m_bars.push_back({name, 0, 1});
        return static_cast<int>(m_bars.size()) - 1;
    }
    void Line(const std::string& text) {
        std::lock_guard lock(m_mutex);
        if (m_mode == ProgressMode::None) return;
        // A bar line on the screen is first wiped (carriage return, erase to end of line) so that
        // the text takes its place; the next Update redraws the bars below it.
        if (m_barOpen) m_err << '\r' << "\x1b[K";
        m_barOpen = false;
        m_err << text << '\n' << std::flush;
    }
    // In Plain mode a line is printed each time `done` enters a new tenth of the total, except at
    // the end. With total 500, going from 49 to 50 moves the tenth from 0 to 1 and prints "10%, 50
    // of 500 files"; done == total prints nothing.
    void Update(int bar, int done, int total) {
        std::lock_guard lock(m_mutex);
        Bar& b = m_bars[static_cast<size_t>(bar)];
        const int tenthBefore = b.done * 10 / b.total;
        b.done = done;
        b.total = total;
        if (m_mode == ProgressMode::Plain) {
            const int tenth = done * 10 / total;
            if (tenth > tenthBefore && done < total) {
                m_err << b.name << ": " << done * 100 / total << "%, " << done << " of " << total << " files" << '\n'
                      << std::flush;
            }
        } else if (m_mode == ProgressMode::Bar) {
            const auto now = std::chrono::steady_clock::now();
            // Bar mode redraws at most once per history::kProgressFrame. The first draw and any
            // update that reaches its total always draw, so the final state is shown.
            if (done < total && m_drawn && now - m_drawnAt < history::kProgressFrame) return;
            m_drawnAt = now;
            m_drawn = true;
            m_err << '\r';
            // Every splicer's bar goes on the one line, ten cells each: 47% draws 4 '#' and 6 '-'.
            for (const Bar& each : m_bars) {
                const int percent = each.done * 100 / each.total;
                const int filled = percent / 10;
                m_err << each.name << " [" << std::string(static_cast<size_t>(filled), '#')
                      << std::string(static_cast<size_t>(10 - filled), '-') << "] " << std::setw(3) << percent << "%  ";
            }
            m_err << "\x1b[K" << std::flush;
            m_barOpen = true;
        }
    }
    void Close() {
        std::lock_guard lock(m_mutex);
        // Ends an open bar line with a newline so that later output starts on its own line. The
        // destructor calls this too; once m_barOpen is cleared, a second call writes nothing.
        if (m_barOpen) m_err << '\n' << std::flush;
        m_barOpen = false;
    }

private:
    struct Bar {
        std::string name;
        int done;
        int total;
    };
    std::ostream& m_err;
    ProgressMode m_mode;
    std::mutex m_mutex;
    std::vector<Bar> m_bars;
    bool m_barOpen = false;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_drawnAt{};
};

// One splicer's progress, to the shared line and to --json.
class SplicerObserver final : public backup::BackupObserver {
public:
    // The bar is added at construction, so each observer keeps one bar, named by its serial, for
    // its whole life.
    SplicerObserver(BackupProgress& progress, JsonReport* json, std::string serial)
        : m_progress(progress), m_json(json), m_serial(std::move(serial)), m_bar(progress.Add(m_serial)) {}

    // With --json the start goes out only as an event; "previous" is JSON null for a splicer's
    // first backup.
    void Started(const std::string& splicerFolder, const std::string& previous) override {
        if (m_json) {
            m_json->Event("backup-started", [&](JsonWriter& json) {
                json.Key("serial").String(m_serial).Key("folder").String(splicerFolder).Key("previous");
                if (previous.empty()) {
                    json.Null();
                } else {
                    json.String(previous);
                }
            });
            return;
        }
        m_progress.Line(m_serial + ": backing up into " + splicerFolder +
                        (previous.empty() ? std::string(" (its first backup)") : " (unchanged files linked to " + previous + ")"));
    }
    void Advanced(int done, int total, const std::string& item) override {
        if (m_json) {
            // An event goes out only when the whole percentage changes. With 500 files, done 1
            // sends 0% (the first value, since m_shownPercent starts at -1), done 2 to 4 send
            // nothing, and done 5 sends 1%.
            const int percent = done * 100 / total;
            if (percent == m_shownPercent) return;
            m_shownPercent = percent;
            m_json->Event("backup-progress", [&](JsonWriter& json) {
                json.Key("serial").String(m_serial).Key("done").Number(done).Key("total").Number(total).Key("item").String(item);
            });
            return;
        }
        m_progress.Update(m_bar, done, total);
    }

private:
    BackupProgress& m_progress;
    JsonReport* m_json;
    const std::string m_serial;
    const int m_bar;
    int m_shownPercent = -1;
};

// An empty string is written as JSON null, so an unknown serial, port, path or previous backup
// reads as null.
void WriteNullable(JsonWriter& json, const char* key, const std::string& value) {
    json.Key(key);
    if (value.empty()) {
        json.Null();
    } else {
        json.String(value);
    }
}

void WriteRun(JsonWriter& json, const SplicerRun& run) {
    const BackupResult& r = run.result;
    json.OpenObject();
    WriteNullable(json, "serial", run.serial);
    WriteNullable(json, "port", run.port);
    json.Key("outcome").String(OutcomeName(run)).Key("exit_code").Number(ExitCodeOfRun(run));
    WriteNullable(json, "path", r.path);
    WriteNullable(json, "previous", r.previous);
    // The history counts as one file, so images are the files less that one, e.g. 498 files with
    // history gives 497. The count is held at 0 for a run that stored nothing.
    const int images = r.counts.files - (r.history ? 1 : 0);
    json.Key("history").Bool(r.history).Key("images").Number(std::max(images, 0));
    json.Key("missing").OpenArray();
    for (const int number : r.missing) json.Number(number);
    json.CloseArray();
    json.Key("files").Number(r.counts.files).Key("linked").Number(r.counts.linked).Key("copied").Number(r.counts.copied);
    json.Key("bytes").Unsigned(r.counts.bytes).Key("written").Unsigned(r.counts.written);
    // failed_at and reason come from the procedure only when the run started. Otherwise failed_at
    // is null and reason is the start failure's text.
    WriteNullable(json, "failed_at", run.start == SplicerRun::Start::Ok ? r.failedAt : std::string());
    WriteNullable(json, "reason", run.start == SplicerRun::Start::Ok ? r.reason : run.startReason);
    json.Key("removed").OpenArray();
    for (const std::string& name : r.removed) json.String(name);
    json.CloseArray();
    json.CloseObject();
}

// "history and 497 images (3 not on the splicer: 4 17 230), 12 files new, 486 linked"
std::string SummaryOf(const BackupResult& r) {
    // At most the first ten missing numbers are listed, then "...". "files new" counts every file
    // not hard-linked, so copied files are counted there as well.
    std::ostringstream text;
    const int images = r.counts.files - (r.history ? 1 : 0);
    text << (r.history ? "history and " : "no history, ") << images << " images";
    if (!r.missing.empty()) {
        text << " (" << r.missing.size() << " not on the splicer:";
        for (size_t i = 0; i < r.missing.size() && i < 10; ++i) text << ' ' << r.missing[i];
        if (r.missing.size() > 10) text << " ...";
        text << ")";
    }
    text << ", " << (r.counts.files - r.counts.linked) << " files new, " << r.counts.linked << " linked";
    if (r.counts.copied > 0) text << " (" << r.counts.copied << " copied: no hard links there)";
    return text.str();
}

// What a run said, in text: the saved folder on `out`, a failure on `err`.
void SayRun(const VerbContext& context, const SplicerRun& run) {
    const BackupResult& r = run.result;
    // A run that never started is named by its place, since it may have no serial.
    if (run.start != SplicerRun::Start::Ok) {
        context.err << "tessaly-cli: " << run.place << ": " << run.startReason << ". Nothing backed up.\n";
        return;
    }
    if (r.outcome == BackupOutcome::Complete) {
        context.out << run.serial << ": " << r.path << ": " << SummaryOf(r) << '\n';
        for (const std::string& name : r.removed)
            context.out << run.serial << ": removed " << r.splicerFolder << "/" << name << " (--keep)\n";
        return;
    }
    context.err << "tessaly-cli: " << run.place << ": ";
    switch (r.outcome) {
    // Busy's line is complete as printed. Every other outcome goes on to the closing sentence
    // below.
    case BackupOutcome::Busy: context.err << r.reason << "; nothing done\n"; return;
    case BackupOutcome::Stopped: context.err << "stopped by a signal"; break;
    default:
        context.err << "failed at " << r.failedAt;
        if (!r.reason.empty()) context.err << ": " << r.reason;
        break;
    }
    // The reasons are the splicer's texts, which end in a full stop.
    const std::string_view said = r.reason;
    // After a reason ending in '.' only a space is added. The stopped text ends in no full stop,
    // so it always gets ". ".
    context.err << (said.ends_with('.') && r.outcome != BackupOutcome::Stopped ? " " : ". ")
                << "No backup kept; the earlier ones are untouched.\n";
}

// Each backup is checked and reported in turn: with --json one event per backup, in text one "ok"
// line or one line per problem. The JSON result with every problem is set after all checks.
int Verify(const VerbContext& context, const std::string& folder) {
    const std::vector<std::string> backups = backup::BackupsBelow(folder);
    std::vector<backup::BackupCheck> checks;
    int damaged = 0;
    for (const std::string& path : backups) {
        checks.push_back(backup::VerifyBackup(path));
        const backup::BackupCheck& check = checks.back();
        if (!check.problems.empty()) ++damaged;
        if (context.json) {
            context.json->Event("backup-verified", [&](JsonWriter& json) {
                json.Key("path").String(check.path).Key("files").Number(check.files).Key("ok").Bool(check.problems.empty());
            });
            continue;
        }
        if (check.problems.empty()) {
            context.out << check.path << ": ok, " << check.files << " files\n";
            continue;
        }
        for (const backup::FileProblem& p : check.problems) {
            context.out << check.path << ": " << p.file << ": " << backup::ProblemName(p.problem);
            if (!p.detail.empty()) context.out << " (" << p.detail << ")";
            context.out << '\n';
        }
    }
    if (context.json) {
        context.json->SetResult([&](JsonWriter& json) {
            json.Key("checked").Number(static_cast<int64_t>(checks.size())).Key("damaged").Number(damaged);
            json.Key("backups").OpenArray();
            for (const backup::BackupCheck& check : checks) {
                json.OpenObject().Key("path").String(check.path).Key("files").Number(check.files);
                json.Key("problems").OpenArray();
                for (const backup::FileProblem& p : check.problems) {
                    json.OpenObject().Key("file").String(p.file).Key("problem").String(backup::ProblemName(p.problem));
                    json.Key("detail").String(p.detail).CloseObject();
                }
                json.CloseArray().CloseObject();
            }
            json.CloseArray();
        });
    }
    // Finding no backup outranks damage. This is checked after the JSON result is set, so an empty
    // result is still written.
    if (backups.empty()) {
        context.err << "tessaly-cli: no backup in " << folder << '\n';
        return kExitBackupNoneFound;
    }
    if (damaged > 0) {
        context.err << "tessaly-cli: " << damaged << " of " << checks.size() << " backups damaged\n";
        return kExitBackupDamaged;
    }
    return kExitOk;
}

// The port of the splicer `link` is open on, from a search with ports.
std::string PortOfOpen(CLibUSB& link) {
    // Searches again with ports and matches the device the link has open; gives an empty string
    // when none matches.
    for (const FoundSplicer& f : link.FindSplicers(true))
        if (link.IsOpenOn(f.device)) return f.port;
    return {};
}

int Backup(const VerbContext& context, const Options& options) {
    IgnoreFileSizeSignal();
    const UsbApi* usb = LoadUsbLibraryFor(context.err);
    if (usb == nullptr) return kExitNoUsbLibrary;
    // One reading, passed to every run as its start time, so with --all each splicer's backup is
    // named by the same time.
    const std::time_t started = std::time(nullptr);
    std::vector<std::unique_ptr<CLibUSB>> links;
    std::vector<DeviceIdentity> identities;
    std::vector<SplicerRun> runs;
    // Used only with --all; the single-splicer path opens its own link.
    CLibUSB scan(*usb);
    if (!options.all) {
        auto link = std::make_unique<CLibUSB>(*usb);
        DeviceIdentity identity;
        PollResult polled;
        if (const int code = OpenSplicerFor(*link, context.choice, identity, polled, context.err); code != kExitOk)
            return code;
        // NotFound and Lost both mean there is nothing to back up. Any result other than
        // Identified refuses the run, because the serial names the backup's folder.
        if (polled == PollResult::NotFound || polled == PollResult::Lost) {
            context.err << "tessaly-cli: " << kNotConnectedText << '\n';
            return kExitNotFound;
        }
        if (polled == PollResult::OpenFailed) return kExitOpenFailed;
        if (polled != PollResult::Identified) {
            context.err << "tessaly-cli: the splicer did not identify itself: its serial number names its backups\n";
            return kExitNotIdentified;
        }
        SplicerRun run;
        run.serial = run.place = identity.Serial();
        run.port = PortOfOpen(*link);
        runs.push_back(run);
        identities.push_back(identity);
        links.push_back(std::move(link));
    } else {
        scan.Init();
        std::vector<FoundSplicer> found = scan.FindSplicers(true);
        // Stable-sorted by ListedBefore, so runs, bars and report lines all follow that order.
        std::stable_sort(found.begin(), found.end(), &ListedBefore);
        if (found.empty()) {
            context.err << "tessaly-cli: no splicer is attached\n";
            return kExitNotFound;
        }
        // Each splicer gets its own link and its own SplicerRun even when opening or identifying
        // fails, so runs, identities and links stay aligned by index, which the work lambda relies
        // on.
        for (const FoundSplicer& f : found) {
            auto link = std::make_unique<CLibUSB>(*usb);
            SplicerRun run;
            run.port = f.port;
            run.place = PlaceText(f);
            DeviceIdentity identity;
            OpenError error;
            if (link->OpenDevice(f.device, &error) == nullptr) {
                run.start = SplicerRun::Start::OpenFailed;
                run.startReason = CouldNotOpenText(error);
            } else if (!IdentifySplicer(*link, identity)) {
                run.start = SplicerRun::Start::NotIdentified;
                run.startReason = "it did not identify itself (its serial number names its backups)";
                // Closed here because the device was opened. Identified links are closed by the
                // work lambda after their run.
                link->CloseDevice();
            } else {
                run.serial = run.place = identity.Serial();
            }
            runs.push_back(run);
            identities.push_back(identity);
            links.push_back(std::move(link));
        }
    }

    // With --json nothing is drawn; the observers send events instead.
    BackupProgress progress(context.err, context.json ? ProgressMode::None : context.progress);
    // Only the splicers that can be backed up get a bar: the others are said at the end.
    std::vector<std::unique_ptr<SplicerObserver>> observers;
    // Kept aligned with runs; null for a run that did not start.
    for (const SplicerRun& run : runs) {
        observers.push_back(run.start == SplicerRun::Start::Ok
                                ? std::make_unique<SplicerObserver>(progress, context.json, run.place)
                                : nullptr);
    }
    // Each call touches only its own index of runs, links, identities and observers, and no vector
    // is resized while the threads run, so the runs share only the progress printer and the JSON
    // report.
    const auto work = [&](size_t i) {
        if (runs[i].start != SplicerRun::Start::Ok) return;
        backup::BackupRequest request;
        request.root = options.folder;
        request.port = runs[i].port;
        request.started = started;
        request.keep = options.keep;
        request.stop = &StopSignals::Token();
        request.observer = observers[i].get();
        runs[i].result = backup::RunBackup(*links[i], identities[i], request);
        links[i]->CloseDevice();
    };
    // A single splicer runs on this thread. Several each get a thread, and all are joined before
    // anything is reported.
    if (runs.size() == 1) {
        work(0);
    } else {
        std::vector<std::thread> workers;
        for (size_t i = 0; i < runs.size(); ++i) workers.emplace_back(work, i);
        for (std::thread& t : workers) t.join();
    }
    // Ends any bar line before the per-splicer report lines.
    progress.Close();

    for (const SplicerRun& run : runs) {
        SayRun(context, run);
        if (context.json) {
            context.json->Event("backup-ended", [&](JsonWriter& json) {
                json.Key("backup");
                WriteRun(json, run);
            });
        }
    }
    const int code = ExitCodeOfRuns(runs);
    if (context.json) {
        context.json->SetResult([&](JsonWriter& json) {
            json.Key("folder").String(options.folder).Key("backups").OpenArray();
            for (const SplicerRun& run : runs) WriteRun(json, run);
            json.CloseArray();
        });
    }
    if (code == kExitStopped) SayStopped(context.err);
    return code;
}

}  // namespace

VerbEntry DefineBackup(CLI::App& command) {
    // The options live in a shared_ptr captured by the returned lambda, so the values CLI11 parses
    // into are still valid when the verb runs.
    auto options = std::make_shared<Options>();
    command.add_option("DIR", options->folder, "folder of the backups: DIR/<serial>/<UTC date-time>/")
        ->required()
        ->type_name("DIR");
    command.add_flag("--all", options->all, "Back up every attached splicer, all at once");
    command.add_option("--keep", options->keep, "Then keep the newest N complete backups of each splicer")
        ->type_name("N")
        ->check(CLI::Range(1, 100000).description(""));
    command.add_flag("--verify", options->verify, "Check the backups in DIR against their MANIFEST");
    command.footer(
        std::string("Saves history.csv, every image the splicer holds as image-NNN.bmp (1 to 500;\n"
                    "a missing one is skipped and named) and MANIFEST (the splicer and the time,\n"
                    "then a line per file: SHA-256, size, name) into DIR/<serial>/<UTC time>/,\n"
                    "such as DIR/AB1234/2026-12-14T014503Z. The folder gets that name only when\n"
                    "everything is on the disk: a run cut short keeps nothing and leaves earlier\n"
                    "backups as they were. A file identical to the previous backup's is a hard\n"
                    "link to it (a copy where links cannot be made). One line per splicer on\n"
                    "stdout: its serial number, the folder, what it holds; failures on stderr.\n"
                    "--verify DIR: DIR may be the top folder, a splicer's, or one backup.\n") +
        ExitCodesHelp(command.get_name(),
                      {kExitOk, kExitNotFound, kExitOpenFailed, kExitNotIdentified, kExitNoUsbLibrary, kExitAmbiguous,
                       kExitBackupSomeFailed, kExitBackupTransferFailed, kExitBackupWriteFailed, kExitBackupBusy,
                       kExitBackupDamaged, kExitBackupNoneFound, kExitUsage, kExitStopped}));
    return [options](const VerbContext& context) {
        const auto usage = [&](const std::string& text) {
            context.err << "tessaly-cli: backup: " << text << '\n';
            return kExitUsage;
        };
        // An empty DIR is refused before anything else is checked.
        if (options->folder.empty()) return usage("DIR needs a folder name; give . for the current one");
        if (options->all && !context.choice.Any()) return usage("--all backs up every splicer; it takes no --serial or --port");
        // --verify refuses --all, --keep and the test on context.choice, and it reaches Verify
        // without loading the USB library.
        if (options->verify) {
            if (options->all || options->keep > 0 || !context.choice.Any())
                return usage("--verify checks the backups in DIR and takes no --all, --keep, --serial or --port");
            return Verify(context, options->folder);
        }
        return Backup(context, *options);
    };
}

}  // namespace tessaly::cli
