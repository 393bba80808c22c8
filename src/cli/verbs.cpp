// The verb table. To add a verb: write its module (a Define function returning the entry
// point), add one line here and its source file to CMakeLists.txt.
#include "cli/verb.h"

#include <ostream>
#include <string>

#include "cli/flash_command.h"
#include "cli/history_command.h"
#include "cli/image_command.h"
#include "cli/images_command.h"
#include "cli/info_command.h"
#include "cli/set_model_command.h"
#include "cli/watch_command.h"
#include "cli/exit_codes.h"

namespace tessaly::cli {

namespace {

constexpr Verb kVerbs[] = {
    {.name = "info", .summary = "Identify the attached splicer and print the status line",
     .needsUsb = true, .stopsOnSignal = false, .define = &DefineInfo},
    {.name = "flash", .summary = "Send firmware images or a package to the splicer",
     .needsUsb = false, .stopsOnSignal = true, .define = &DefineFlash},
    {.name = "watch", .summary = "Show the connection state as splicers come and go",
     .needsUsb = false, .stopsOnSignal = true, .define = &DefineWatch},
    {.name = "history", .summary = "Save the splicer's history export as a CSV file",
     .needsUsb = true, .stopsOnSignal = true, .define = &DefineHistory},
    {.name = "image", .summary = "Save one splice image (1 to 500) as a BMP file",
     .needsUsb = true, .stopsOnSignal = true, .define = &DefineImage},
    {.name = "images", .summary = "Save a range of splice images into a folder",
     .needsUsb = true, .stopsOnSignal = true, .define = &DefineImages},
    {.name = "set-model", .summary = "Write the splicer's model code (0 to 5)",
     .needsUsb = true, .stopsOnSignal = false, .define = &DefineSetModel},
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

PollResult OpenSplicerFor(CLibUSB& link, DeviceIdentity& identity, std::ostream& err) {
    link.Init();
    OpenError openError;
    const PollResult result = PollConnection(link, identity, nullptr, &openError);
    if (result == PollResult::OpenFailed) err << "tessaly-cli: " << CouldNotOpenText(openError) << '\n';
    return result;
}

int OpenSplicer(CLibUSB& link, std::ostream& err) {
    DeviceIdentity identity;
    const PollResult result = OpenSplicerFor(link, identity, err);
    // The window lets an open splicer that did not identify itself be read; so does this.
    if (link.IsOpen()) return kExitOk;
    if (result == PollResult::OpenFailed) return kExitOpenFailed;
    err << "tessaly-cli: " << kNotConnectedText << '\n';
    return kExitNotFound;
}

}  // namespace tessaly::cli
