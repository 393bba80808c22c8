// The verb table. To add a verb: write its module (a Define function returning the entry
// point), add one line here and its source file to CMakeLists.txt.
#include "cli/verb.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/backup_command.h"
#include "cli/doctor_command.h"
#include "cli/flash_command.h"
#include "cli/history_command.h"
#include "cli/image_command.h"
#include "cli/images_command.h"
#include "cli/info_command.h"
#include "cli/list_command.h"
#include "cli/report_command.h"
#include "cli/set_model_command.h"
#include "cli/watch_command.h"
#include "cli/exit_codes.h"
#include "platform/usb_port.h"

namespace tessaly::cli {

namespace {

// Each row's flags shape the command line: stopsOnSignal puts StopSignals in place, choosesSplicer
// adds --serial and --port, and json and showsProgress feed AddSharedOptions. A row with needsUsb
// false gets no library from the caller; watch, for one, uses context.usb when set and otherwise
// loads the library itself, after its stop handlers are in place.
constexpr Verb kVerbs[] = {
    {.name = "info", .summary = "Identify the attached splicer and print the status line",
     .needsUsb = true, .stopsOnSignal = false, .choosesSplicer = true,
     .json = JsonShape::Document, .showsProgress = false, .define = &DefineInfo},
    {.name = "list", .summary = "List the attached splicers: port, serial number, model",
     .needsUsb = true, .stopsOnSignal = false, .choosesSplicer = false,
     .json = JsonShape::Document, .showsProgress = false, .define = &DefineList},
    {.name = "flash", .summary = "Send firmware images or a package to the splicer",
     .needsUsb = false, .stopsOnSignal = true, .choosesSplicer = true,
     .json = JsonShape::Lines, .showsProgress = true, .define = &DefineFlash},
    {.name = "watch", .summary = "Show the connection state as splicers come and go",
     .needsUsb = false, .stopsOnSignal = true, .choosesSplicer = true,
     .json = JsonShape::Lines, .showsProgress = false, .define = &DefineWatch},
    {.name = "history", .summary = "Save the splicer's history export as a CSV file",
     .needsUsb = true, .stopsOnSignal = true, .choosesSplicer = true,
     .json = JsonShape::Lines, .showsProgress = true, .define = &DefineHistory},
    {.name = "image", .summary = "Save one splice image (1 to 500) as a BMP file",
     .needsUsb = true, .stopsOnSignal = true, .choosesSplicer = true,
     .json = JsonShape::Lines, .showsProgress = true, .define = &DefineImage},
    {.name = "images", .summary = "Save a range of splice images into a folder",
     .needsUsb = true, .stopsOnSignal = true, .choosesSplicer = true,
     .json = JsonShape::Lines, .showsProgress = true, .define = &DefineImages},
    {.name = "backup", .summary = "Save the history and every image into a dated backup",
     // The USB library is loaded by the verb itself: --verify needs none.
     .needsUsb = false, .stopsOnSignal = true, .choosesSplicer = true,
     .json = JsonShape::Lines, .showsProgress = true, .define = &DefineBackup},
    {.name = "set-model", .summary = "Write the splicer's model code (0 to 5)",
     .needsUsb = true, .stopsOnSignal = false, .choosesSplicer = true,
     .json = JsonShape::Lines, .showsProgress = false, .define = &DefineSetModel},
    // Both load the USB library themselves: a library that cannot be loaded is a finding.
    {.name = "doctor", .summary = "Check why a splicer cannot be used here, and say the fix",
     .needsUsb = false, .stopsOnSignal = false, .choosesSplicer = false,
     .json = JsonShape::Document, .showsProgress = false, .define = &DefineDoctor},
    {.name = "report", .summary = "Write one file to attach to a support request",
     .needsUsb = false, .stopsOnSignal = false, .choosesSplicer = false,
     .json = JsonShape::Document, .showsProgress = false, .define = &DefineReport},
};

}  // namespace

// The span's length follows the array's, so a row added above needs no count kept anywhere.
std::span<const Verb> Verbs() { return kVerbs; }

// Adds the options a verb's row allows and builds their help text, which is then spliced into the
// footer the verb already set. It must run after the verb's define function: the Lines wording
// checks whether --output exists, and the text lands before "Exit codes:" only if ExitCodesHelp
// already put that there.
void AddSharedOptions(const Verb& verb, CLI::App& command, SharedOptions& options) {
    std::string footer;
    if (verb.json != JsonShape::None) {
        command.add_flag("--json", options.json,
                         verb.json == JsonShape::Document ? "Print one JSON document, not text"
                                                          : "Print JSON Lines (events, then the result), not text");
        if (verb.json == JsonShape::Document) {
            footer += "--json: the document goes to stdout, an error too ({\"error\": {...}}).\n";
        } else if (command.get_option_no_throw("--output") != nullptr) {
            footer += "--json: one object a line on stdout (on stderr when -o - puts the file\n"
                      "there), the last one the result or the error ({\"error\": {...}}).\n";
        } else {
            footer += "--json: one object a line on stdout, the last one the result or the\n"
                      "error ({\"error\": {...}}).\n";
        }
    }
    if (verb.showsProgress) {
        // The map is built once for every verb. The IsMember check rejects any other word before
        // the callback runs, so at() meets no unknown key; the two lists must name the same modes.
        static const std::map<std::string, ProgressMode> kModes = {{"auto", ProgressMode::Auto},
                                                                  {"bar", ProgressMode::Bar},
                                                                  {"plain", ProgressMode::Plain},
                                                                  {"none", ProgressMode::None}};
        // The callback keeps a reference to `options`, so that object must live until parsing is
        // over.
        command
            .add_option_function<std::string>(
                "--progress", [&options](const std::string& mode) { options.progress = kModes.at(mode); },
                "Progress on stderr: auto, bar, plain or none")
            ->type_name("MODE")
            ->check(CLI::IsMember({"auto", "bar", "plain", "none"}).description(""));
        footer += "--progress auto: a bar redrawn in place on a terminal, elsewhere a line at\n"
                  "each tenth; bar and plain choose one, none shows none.\n";
    }
    // Before the exit codes, after what the verb says of itself.
    std::string text = command.get_footer();
    // For a footer "Prints...\nExit codes: 0 ..." the shared text goes just before "Exit codes:";
    // without that marker, as with an empty footer, it is appended at the end.
    const size_t codes = text.find("Exit codes:");
    text.insert(codes == std::string::npos ? text.size() : codes, footer);
    command.footer(text);
}

// On failure the message is two lines: kNoUsbLibraryText, then the reason LoadUsbLibrary wrote
// into `why`. The caller picks the exit code.
const UsbApi* LoadUsbLibraryFor(std::ostream& err) {
    std::string why;
    const UsbApi* usb = LoadUsbLibrary(&why);
    if (usb == nullptr) err << kNoUsbLibraryText << '\n' << "tessaly-cli: " << why << '\n';
    return usb;
}

std::string CouldNotOpenText(const OpenError& error) {
    return "a splicer is attached but could not be opened: " + error.Describe();
}

// Bus 1, address 3 and port "1-2" give "port 1-2 (bus 001, device 003)"; with an empty port the
// result is only "bus 001, device 003".
std::string PlaceText(const FoundSplicer& found) {
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "bus %03d, device %03d", found.bus, found.address);
    return found.port.empty() ? numbers : "port " + found.port + " (" + numbers + ")";
}

// Sends nothing when several splicers are found and none was chosen. Otherwise PollFound picks
// from this one search and fills `result` and `identity`. kExitOk here does not mean a splicer is
// open: every result except a chosen splicer's NotFound returns it, and OpenSplicer then decides
// from the link and `result`.
int OpenSplicerFor(CLibUSB& link, const SplicerChoice& choice, DeviceIdentity& identity, PollResult& result,
                   std::ostream& err) {
    link.Init();
    std::vector<FoundSplicer> found = link.FindSplicers(!choice.port.empty());
    if (choice.Any() && found.size() > 1) {
        // Only the bus says who they are: a serial number would take a query to each.
        LookUpPorts(found);
        // Ports are looked up only on this path, and the list is sorted with ListedBefore;
        // stable_sort keeps the search order among splicers it ranks equal.
        std::stable_sort(found.begin(), found.end(), &ListedBefore);
        // The advice comes last: it is what a script's error message (--json) carries.
        err << "tessaly-cli: " << found.size() << " splicers are attached (nothing was sent):\n";
        for (const FoundSplicer& f : found) err << "tessaly-cli:   " << PlaceText(f) << '\n';
        err << "tessaly-cli: choose one with --serial SN" << (platform::UsbPortPathsKnown() ? " or --port PATH" : "")
            << "; 'tessaly-cli list' shows their serial numbers\n";
        // NotFound tells a caller that reads `result` that no poll ran.
        result = PollResult::NotFound;
        return kExitAmbiguous;
    }
    OpenError openError;
    result = PollFound(link, found, identity, nullptr, &openError, choice);
    // Every verb then ends with kExitOpenFailed: the doctor finds out why.
    if (result == PollResult::OpenFailed)
        err << "tessaly-cli: " << CouldNotOpenText(openError) << "; " << kDoctorPointer << '\n';
    if (choice.Any() || result != PollResult::NotFound) return kExitOk;
    err << "tessaly-cli: no splicer " << choice.Describe() << " is attached\n";
    // A splicer that could not be opened may be the one asked for.
    if (openError.step != OpenError::Step::None) err << "tessaly-cli: " << CouldNotOpenText(openError) << '\n';
    return kExitNotFound;
}

int OpenSplicer(CLibUSB& link, const SplicerChoice& choice, std::ostream& err) {
    DeviceIdentity identity;
    PollResult result;
    if (const int code = OpenSplicerFor(link, choice, identity, result, err); code != kExitOk) return code;
    // The window lets an open splicer that did not identify itself be read; so does this.
    if (link.IsOpen()) return kExitOk;
    // The reason was already said by OpenSplicerFor, so only the exit code is chosen here.
    if (result == PollResult::OpenFailed) return kExitOpenFailed;
    // This is the case left over: no splicer is open and none failed to open, for example an empty
    // bus with no choice made.
    err << "tessaly-cli: " << kNotConnectedText << '\n';
    return kExitNotFound;
}

}  // namespace tessaly::cli
