// The verb table. To add a verb: write its module (a Define function returning the entry
// point), add one line here and its source file to CMakeLists.txt.
#include "cli/verb.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cli/flash_command.h"
#include "cli/history_command.h"
#include "cli/image_command.h"
#include "cli/images_command.h"
#include "cli/info_command.h"
#include "cli/list_command.h"
#include "cli/set_model_command.h"
#include "cli/watch_command.h"
#include "cli/exit_codes.h"
#include "platform/usb_port.h"

namespace tessaly::cli {

namespace {

constexpr Verb kVerbs[] = {
    {.name = "info", .summary = "Identify the attached splicer and print the status line",
     .needsUsb = true, .stopsOnSignal = false, .choosesSplicer = true, .define = &DefineInfo},
    {.name = "list", .summary = "List the attached splicers: port, serial number, model",
     .needsUsb = true, .stopsOnSignal = false, .choosesSplicer = false, .define = &DefineList},
    {.name = "flash", .summary = "Send firmware images or a package to the splicer",
     .needsUsb = false, .stopsOnSignal = true, .choosesSplicer = true, .define = &DefineFlash},
    {.name = "watch", .summary = "Show the connection state as splicers come and go",
     .needsUsb = false, .stopsOnSignal = true, .choosesSplicer = true, .define = &DefineWatch},
    {.name = "history", .summary = "Save the splicer's history export as a CSV file",
     .needsUsb = true, .stopsOnSignal = true, .choosesSplicer = true, .define = &DefineHistory},
    {.name = "image", .summary = "Save one splice image (1 to 500) as a BMP file",
     .needsUsb = true, .stopsOnSignal = true, .choosesSplicer = true, .define = &DefineImage},
    {.name = "images", .summary = "Save a range of splice images into a folder",
     .needsUsb = true, .stopsOnSignal = true, .choosesSplicer = true, .define = &DefineImages},
    {.name = "set-model", .summary = "Write the splicer's model code (0 to 5)",
     .needsUsb = true, .stopsOnSignal = false, .choosesSplicer = true, .define = &DefineSetModel},
};

}  // namespace

std::span<const Verb> Verbs() { return kVerbs; }

const UsbApi* LoadUsbLibraryFor(std::ostream& err) {
    std::string why;
    const UsbApi* usb = LoadUsbLibrary(&why);
    if (usb == nullptr) err << kNoUsbLibraryText << '\n' << "tessaly-cli: " << why << '\n';
    return usb;
}

std::string CouldNotOpenText(const OpenError& error) {
    return "a splicer is attached but could not be opened: " + error.Describe();
}

std::string PlaceText(const FoundSplicer& found) {
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "bus %03d, device %03d", found.bus, found.address);
    return found.port.empty() ? numbers : "port " + found.port + " (" + numbers + ")";
}

int OpenSplicerFor(CLibUSB& link, const SplicerChoice& choice, DeviceIdentity& identity, PollResult& result,
                   std::ostream& err) {
    link.Init();
    std::vector<FoundSplicer> found = link.FindSplicers(!choice.port.empty());
    if (choice.Any() && found.size() > 1) {
        // Only the bus says who they are: a serial number would take a query to each.
        LookUpPorts(found);
        std::stable_sort(found.begin(), found.end(), &ListedBefore);
        err << "tessaly-cli: " << found.size() << " splicers are attached; choose one with --serial SN"
            << (platform::UsbPortPathsKnown() ? " or --port PATH" : "") << " (nothing was sent):\n";
        for (const FoundSplicer& f : found) err << "tessaly-cli:   " << PlaceText(f) << '\n';
        err << "tessaly-cli: 'tessaly-cli list' shows their serial numbers\n";
        result = PollResult::NotFound;
        return kExitAmbiguous;
    }
    OpenError openError;
    result = PollFound(link, found, identity, nullptr, &openError, choice);
    if (result == PollResult::OpenFailed) err << "tessaly-cli: " << CouldNotOpenText(openError) << '\n';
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
    if (result == PollResult::OpenFailed) return kExitOpenFailed;
    err << "tessaly-cli: " << kNotConnectedText << '\n';
    return kExitNotFound;
}

}  // namespace tessaly::cli
