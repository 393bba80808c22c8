// The receive procedure in a terminal, for the history and image verbs: its events as progress
// on standard error (redrawn in place on a terminal, plain lines otherwise), message boxes as
// error lines, the save dialog answered with the path the user gave (or the proposed name), no
// settings.
#pragma once

#include <chrono>
#include <optional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "link/lib_usb.h"
#include "history/receive.h"
#include "cli/progress_line.h"
#include "cli/verb.h"

namespace tessaly::cli {

// `-o -`: the file goes to standard output, the progress stays on standard error.
inline constexpr const char* kStandardOutputName = "-";

class TerminalReceiveHost final : public JobObserver,
                                  public history::ReceiveUi,
                                  public history::SettingsStore,
                                  public history::Clock {
public:
    // `output` answers the save dialog: empty takes the proposed name, a folder (an existing one,
    // or any name ending in '/', on Windows in '\\' too) the proposed name inside it, "-"
    // standard output; a proposed name never replaces a file. `progress` false keeps the waiting
    // and percentage texts off a non-terminal (for runs of many images) where no --progress
    // `mode` is given; `json` set takes the job's events instead of the progress text.
    TerminalReceiveHost(std::ostream& err, std::string output, bool progress = true,
                        ProgressMode mode = ProgressMode::Unset, JsonReport* json = nullptr);
    ~TerminalReceiveHost() override;

    // Stopped by SIGINT and SIGTERM (StopSignals).
    history::ReceiveHost Host();
    // Text in front of every line, such as "image 7: ".
    void SetPrefix(std::string prefix) { m_prefix = std::move(prefix); }
    void SetOutput(std::string output) {
        m_output = std::move(output);
        m_ownName = false;
    }
    // A name the program made up in place of the proposed one (`images`' image-NNN.bmp): like
    // the proposed name it never replaces, follows or writes into what is there (a file, a link,
    // a FIFO); the file takes "-2", "-3"... instead.
    void SetOwnName(std::string path) {
        m_output = std::move(path);
        m_ownName = true;
    }
    // Ends a line being redrawn in place, so that what follows starts on a line of its own.
    void EndLine();

    void ItemStarted(const JobItem& item) override;
    void Progress(int index, uint64_t done, uint64_t total) override;
    void ItemEnded(int index, int count, bool failed) override;
    void Message(JobText id, const std::string& text) override;

    void ShowError(const std::string& text) override;
    std::optional<history::SaveTarget> AskSavePath(const std::string& defaultName,
                                                   const history::FileFilter& filter) override;

    // A terminal has no remembered folders: the proposed names stay in the current folder.
    std::string GetProfileString(const std::string&, const std::string&) override { return {}; }
    bool WriteProfileString(const std::string&, const std::string&, const std::string&) override { return true; }

private:
    std::ostream& m_err;
    JsonReport* m_json;
    // --progress given: it draws, instead of the lines below.
    std::optional<ProgressLine> m_line;
    std::string m_output;
    bool m_ownName = false;
    bool m_progress;
    bool m_terminal;
    std::string m_prefix;
    // Percentages are shown at most once per progress frame, and always the last one.
    int m_shownPercent = -1;
    int m_pendingPercent = -1;
    std::chrono::steady_clock::time_point m_shownAt{};
    bool m_lineOpen = false;
    void ShowProgress(const std::string& text);
    void ShowLine(const std::string& text);
};

// Whether `path` names standard output: "-", or the file it writes to (/dev/stdout).
bool IsStandardOutput(const std::string& path);

// The exit code for how a run ended.
int ExitCodeOf(history::ReceiveOutcome outcome);

// A file that could not be written: its path and the system's reason, on `err`.
void SayWhyNotWritten(std::ostream& err, const history::ReceiveResult& result);

// One history or image verb's run: the splicer opened, one receive, the saved path on `out` or
// why the file could not be written on `err`. Returns the exit code.
int ReceiveOnce(const VerbContext& context, history::ReceiveMode mode, const std::string& output, int image = 0);

// A run a stop signal ended, on `err`.
void SayStopped(std::ostream& err);

// Writes may meet a file-size limit: make them fail with EFBIG rather than end the program,
// so that the partial file is removed and the failure reported.
void IgnoreFileSizeSignal();


// The exit codes of the receive verbs, for the --help of `verb`.
std::string ReceiveExitCodesHelp(std::string_view verb);

// The -o option of a verb that saves one file of the `kind` named ("CSV") with `extension`
// (".csv"), into `output`.
void AddOutputOption(CLI::App& command, std::string& output, std::string_view kind, std::string_view extension);

// Where such a verb's file goes, with -o and without (`defaultName`), for its --help.
std::string OutputHelp(std::string_view defaultName);

}  // namespace tessaly::cli
