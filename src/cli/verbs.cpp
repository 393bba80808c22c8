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
    {"info", "Identify the attached splicer and print the status line", true, false, &DefineInfo},
    {"flash", "Send firmware images or a package to the splicer", false, true, &DefineFlash},
    {"watch", "Show the connection state as splicers come and go", false, true, &DefineWatch},
    {"history", "Save the splicer's history export as a CSV file", true, true, &DefineHistory},
    {"image", "Save one splice image (1 to 500) as a BMP file", true, true, &DefineImage},
    {"images", "Save a range of splice images into a folder", true, true, &DefineImages},
    {"set-model", "Write the splicer's model code (0 to 5)", true, false, &DefineSetModel},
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
