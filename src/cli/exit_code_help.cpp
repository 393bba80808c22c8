// The help text of every exit code. A code has one shared line; a list has a line of its own
// only where the code means more there (what success is, above all).
#include "cli/exit_code_help.h"

#include <stdexcept>
#include <vector>

#include "cli/exit_codes.h"
#include "firmware/firmware_package.h"
#include "firmware/firmware_texts.h"
#include "firmware/firmware_upload.h"
#include "history/history_texts.h"
#include "history/model_code.h"
#include "history/receive.h"

namespace tessaly::cli {
namespace {

// One help line for an exit code; several lines may share a code, one per list where the wording
// differs.
struct CodeHelp {
    int code;
    std::string text;
    // The lists (kProgramHelpList or verbs' names) this line is for; none: the code's shared line.
    std::vector<std::string_view> only = {};
    // The program's list gives the flash verb's codes as one line, from `code` to this one.
    int last = 0;
};

// The table's order matters only among lines of the same code without `only`: LineFor keeps the
// last of those. kExitOk has no shared line, so every list that prints it must be named on one of
// its lines.
std::vector<CodeHelp> MakeTable() {
    const std::string signals = "SIGINT, SIGTERM, SIGHUP or SIGPIPE";
    const std::string openFailed = "splicer found but could not be opened or claimed";
    const std::string usage = "usage error";
    const std::string writeFailed = "the write to the splicer failed";
    const auto quoted = [](const char* text) { return "(\"" + std::string(text) + "\")"; };
    // For a count of N the text reads "0 to N-1", the valid INDEX values of set-model.
    const std::string models = "0 to " + std::to_string(history::kModelCodeCount - 1);
    // The receive-buffer size is shifted right by 20 to give whole MiB, so a buffer of 16777216
    // bytes reads "16 MiB" and any remainder below a MiB is dropped.
    return {
        {.code = kExitOk, .text = "success", .only = {kProgramHelpList}},
        {.code = kExitOk, .text = "connected and identified (prints the connected status line)", .only = {"info"}},
        {.code = kExitOk, .text = "one splicer or more listed (each line says whether it was identified)", .only = {"list"}},
        {.code = kExitOk, .text = "ended by " + signals + " (the link is closed)", .only = {"watch"}},
        {.code = kExitOk, .text = "saved", .only = {"history", "image", "images"}},
        {.code = kExitOk, .text = "written", .only = {"set-model"}},
        {.code = kExitOk, .text = kTextComplete + std::string(" (--dry-run: everything would be sent)"), .only = {"flash"}},
        {.code = kExitNotFound, .text = "no splicer found"},
        {.code = kExitOpenFailed, .text = openFailed},
        {.code = kExitOpenFailed, .text = openFailed + " (reason on stderr)", .only = {"info"}},
        {.code = kExitNotIdentified, .text = "splicer did not identify itself"},
        {.code = kExitNotIdentified, .text = "splicer opened but did not identify itself", .only = {"info"}},
        {.code = kExitNoUsbLibrary, .text = "USB library missing"},
        {.code = kExitAmbiguous, .text = "several splicers attached and none chosen (--serial, --port); nothing sent"},
        {.code = kExitAllocFailed, .text = "receive buffer could not be obtained"},
        {.code = kExitImageOutOfLimit, .text = "image number not within " + ImageRangeText() + " (nothing sent)"},
        {.code = kExitSendFailed, .text = "no usable header reply " + quoted(history::kTextSendFailed)},
        {.code = kExitObjectNotFound, .text = "export file or image not on the splicer"},
        {.code = kExitTooLarge,
         .text = "announced length larger than the " + std::to_string(history::kReceiveBufferSize >> 20) +
                 " MiB receive buffer"},
        {.code = kExitReceiveFailed, .text = "data transfer failed " + quoted(history::kTextReceiveFailed)},
        {.code = kExitBadImage, .text = "image size does not fit the data received"},
        {.code = kExitCreateFailed, .text = "file could not be written whole (nothing left under its name)"},
        {.code = kExitWriteFailed, .text = writeFailed},
        {.code = kExitWriteFailed, .text = "set-model: " + writeFailed, .only = {kProgramHelpList}},
        {.code = kExitFlashInvalidFile,
         .text = "flash: each ending but \"" + std::string(kTextComplete) + "\" has its own code (see flash --help)",
         .only = {kProgramHelpList},
         .last = kExitFlashNoSpace},
        {.code = kExitFlashInvalidFile,
         .text = kTextInvalidFile + std::string(" (no firmware name, or a package that will not unpack)")},
        {.code = kExitFlashTimeout, .text = kTextTimeout + std::string(" (a file given up after ten bad replies)")},
        {.code = kExitFlashAccessDenied, .text = kTextAccessDenied + std::string(" (a file could not be opened, or is no file)")},
        {.code = kExitFlashNotConnected, .text = kTextNotConnected},
        {.code = kExitFlashTooLarge,
         .text = "a file or member is larger than " + std::to_string(kMaxFirmwareFileBytes) + " bytes; nothing was sent"},
        {.code = kExitFlashReadError, .text = "a file could not be read to its end"},
        {.code = kExitFlashStopped, .text = "stopped by " + signals},
        {.code = kExitFlashStagingUnsafe,
         .text = "the staging folder cannot be used, or another package run kept it for " +
                 std::to_string(kStagingLockWaitMs / 1000) + " s"},
        {.code = kExitFlashNothing, .text = "the package holds no members"},
        {.code = kExitFlashNoSpace, .text = "not enough space to stage the package; nothing was sent"},
        {.code = kExitFlashNotBack,
         .text = "flash --wait: the splicer not back in time (30), or back unchanged (31)",
         .only = {kProgramHelpList},
         .last = kExitFlashVersionUnchanged},
        {.code = kExitFlashNotBack, .text = "--wait: the splicer did not leave the bus and come back in time"},
        {.code = kExitFlashVersionUnchanged, .text = "--wait: the splicer came back with its version unchanged"},
        {.code = kExitOk, .text = "every backup complete under its final name", .only = {"backup"}},
        {.code = kExitBackupSomeFailed,
         .text = "backup: no backup kept, or --verify found damage (see backup --help)",
         .only = {kProgramHelpList},
         .last = kExitBackupNoneFound},
        {.code = kExitBackupSomeFailed, .text = "--all: splicers failed in different ways, or beside complete ones"},
        {.code = kExitBackupTransferFailed, .text = "the splicer left or a download failed; nothing kept"},
        {.code = kExitBackupWriteFailed, .text = "the backup could not be written (a full disk, no permission); nothing kept"},
        {.code = kExitBackupBusy, .text = "another backup of that splicer is running; nothing done"},
        {.code = kExitBackupDamaged, .text = "--verify: a file damaged, missing or not in its manifest"},
        {.code = kExitBackupNoneFound, .text = "--verify: no backup in the folder"},
        {.code = kExitStopped, .text = "stopped by " + signals + " (no backup kept)", .only = {"backup"}},
        {.code = kExitDoctorFailed, .text = "doctor: a check failed (each FAIL line says how to fix it)"},
        {.code = kExitOk, .text = "no check failed (warnings may remain)", .only = {"doctor"}},
        {.code = kExitOk, .text = "the report was written (whatever it found)", .only = {"report"}},
        {.code = kExitUsage, .text = usage},
        {.code = kExitUsage, .text = usage + " (unknown verb, option or argument)", .only = {kProgramHelpList}},
        {.code = kExitUsage, .text = usage + " (also an INDEX other than " + models + ": nothing is sent)", .only = {"set-model"}},
        {.code = kExitStopped, .text = "stopped by " + signals + " (nothing written)"},
    };
}

// The table is built once, on first use, and the static local's initialization is thread-safe
// under C++11, so concurrent help builds share one table.
const std::vector<CodeHelp>& Table() {
    static const std::vector<CodeHelp> table = MakeTable();
    return table;
}

// A line naming `list` in its `only` is returned at once; otherwise the code's shared line is
// returned, whatever its place in the table. For example, LineFor("info", kExitOpenFailed) gives
// the "(reason on stderr)" line, while LineFor("history", kExitOpenFailed) falls back to the
// shared line.
const CodeHelp& LineFor(std::string_view list, int code) {
    const CodeHelp* shared = nullptr;
    for (const CodeHelp& line : Table()) {
        if (line.code != code) continue;
        if (line.only.empty()) shared = &line;
        for (std::string_view name : line.only)
            if (name == list) return line;
    }
    // A code with neither a line for this list nor a shared line is a mistake in the table or the
    // caller, so it throws instead of printing an empty text; kExitOk asked for a list not named
    // on its lines ends here.
    if (shared == nullptr) throw std::logic_error("exit code " + std::to_string(code) + " has no help text");
    return *shared;
}

}  // namespace

// Built from the history constants, so the help text and the range check use the same bounds.
std::string ImageRangeText() {
    return std::to_string(history::kFirstImage) + " to " + std::to_string(history::kLastImage);
}

// The first scan only tests whether the code appears in the table at all: an unknown code gets a
// generic "exit code N" instead of the throw. A known code can still throw through LineFor, as
// kExitOk does for a list that none of its lines names.
std::string ExitCodeText(std::string_view list, int code) {
    for (const CodeHelp& line : Table())
        if (line.code == code) return LineFor(list, code).text;
    return "exit code " + std::to_string(code);
}

// Unlike ExitCodeText, this has no fallback: any code in `codes` that LineFor cannot resolve for
// `list` throws. The codes are printed in the order given, not in table order.
std::string ExitCodesHelp(std::string_view list, std::initializer_list<int> codes) {
    std::string help = "Exit codes:";
    for (const int code : codes) {
        const CodeHelp& line = LineFor(list, code);
        std::string label = std::to_string(code);
        // A nonzero `last` turns the label into a range such as "20-29", used by the program's
        // list to stand for a whole group of verb codes; 0 means a single code.
        if (line.last != 0) label += "-" + std::to_string(line.last);
        // The texts start in one column, as long as the codes fit it.
        if (label.size() < 3) label.resize(3, ' ');
        help += "\n  " + label + " " + line.text;
    }
    return help;
}

}  // namespace tessaly::cli
