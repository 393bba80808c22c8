// What every tessaly-cli verb provides, and the one table that lists them (verbs.cpp). main
// only parses the command line and dispatches to the chosen verb's entry point.
#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <string>

#include "cli/json_report.h"
#include "cli/progress_line.h"
#include "link/connection.h"
#include "link/device_identity.h"
#include "link/lib_usb.h"
#include "link/usb_api.h"

namespace CLI {
class App;
}

namespace tessaly::cli {

struct VerbContext {
    const UsbApi* usb;  // null for a verb that does not need the USB library
    // With --json, `out` takes nothing (the verb sets the report's result instead) and what is
    // said on `err` becomes the report's message lines.
    std::ostream& out;
    std::ostream& err;
    JsonReport* json = nullptr;  // --json, else null
    ProgressMode progress = ProgressMode::Unset;
    const SplicerChoice& choice;  // --serial and --port; Any() for a verb without them
};

using VerbEntry = std::function<int(const VerbContext&)>;

struct Verb {
    const char* name;
    const char* summary;  // one line for the verb list of --help
    bool needsUsb;        // the USB library is loaded before the entry runs, and only then
    // SIGINT and SIGTERM ask it to stop (StopSignals, from before the USB library is loaded);
    // otherwise they end the program at once.
    bool stopsOnSignal;
    // Takes --serial and --port, which choose one of several splicers (main adds them).
    bool choosesSplicer;
    JsonShape json;       // what --json makes of it (None: no --json)
    bool showsProgress;   // takes --progress
    // Adds the verb's options and positionals to its subcommand and returns the entry point,
    // which reads them after parsing. Returns an exit code from exit_codes.h.
    VerbEntry (*define)(CLI::App& command);
};

std::span<const Verb> Verbs();

// What every verb may take beside its own options, as its table row says.
struct SharedOptions {
    bool json = false;
    ProgressMode progress = ProgressMode::Unset;
};

// Adds --json and --progress to `command` where `verb` takes them, into `options`.
void AddSharedOptions(const Verb& verb, CLI::App& command, SharedOptions& options);

// Loads the USB library for a verb. When it cannot be loaded, says so on `err` (the window's
// text, then why) and returns null: the verb then exits with kExitNoUsbLibrary.
const UsbApi* LoadUsbLibraryFor(std::ostream& err);

// Why an attached splicer could not be opened, as every verb says it (after "tessaly-cli: ").
std::string CouldNotOpenText(const OpenError& error);

// Said after that reason when a verb ends with kExitOpenFailed.
inline constexpr const char* kDoctorPointer = "run 'tessaly-cli doctor' to see why and how to fix it";

// Opens the splicer for a verb: starts the link, searches the bus once and runs the connection
// monitor's poll on the chosen splicer (without a choice: the only one). `result` receives the
// poll's result and `identity` what the splicer told; when an attached splicer could not be
// opened, `err` says why. Returns kExitOk to go on; otherwise, the reason said on `err`,
// kExitAmbiguous (several splicers and no choice: nothing was sent to any) or kExitNotFound
// (the chosen splicer is not attached).
int OpenSplicerFor(CLibUSB& link, const SplicerChoice& choice, DeviceIdentity& identity, PollResult& result,
                   std::ostream& err);

// For the verbs that read or write the splicer: kExitOk with the link open (identified or
// not, as the window allows), or the exit code with the reason on `err`.
int OpenSplicer(CLibUSB& link, const SplicerChoice& choice, std::ostream& err);

// "port 1-2 (bus 001, device 003)": a splicer named where it sits; without a known port path,
// only its bus and device number.
std::string PlaceText(const FoundSplicer& found);

}  // namespace tessaly::cli
