#include "info_command.h"

#include <CLI/CLI.hpp>

#include <ostream>

#include "device_identity.h"
#include "exit_codes.h"
#include "lib_usb.h"

namespace tessaly::cli {

VerbEntry DefineInfo(CLI::App& command) {
    command.footer(
        "Exit codes:\n"
        "  0   connected and identified (prints the connected status line)\n"
        "  2   no splicer found\n"
        "  3   splicer found but could not be opened or claimed (reason on stderr)\n"
        "  4   splicer opened but did not identify itself\n"
        "  5   USB library missing\n"
        "  64  usage error");
    return [](const VerbContext& context) {
        CLibUSB link(*context.usb);
        link.Init();
        struct usb_device* dev = link.FindDevice();
        if (dev == nullptr) {
            context.out << kNotConnectedText << '\n';
            return kExitNotFound;
        }
        if (link.OpenDevice(dev) == nullptr) {
            context.out << kNotConnectedText << '\n';
            context.err << "tessaly-cli: a splicer is attached but could not be opened (is it in use?)\n";
            return kExitOpenFailed;
        }
        DeviceIdentity identity;
        if (!IdentifySplicer(link, identity)) {
            context.out << kNotConnectedText << '\n';
            context.err << "tessaly-cli: a splicer is attached but did not identify itself\n";
            return kExitNotIdentified;
        }
        context.out << ConnectedStatusText(identity) << '\n';
        return kExitOk;
    };
}

}  // namespace tessaly::cli
