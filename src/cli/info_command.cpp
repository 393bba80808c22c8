#include "cli/info_command.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <sstream>

#include "link/connection.h"
#include "link/device_identity.h"
#include "cli/exit_code_help.h"
#include "cli/exit_codes.h"
#include "cli/json_splicers.h"
#include "link/lib_usb.h"

namespace tessaly::cli {

int RunInfo(const VerbContext& context) {
    CLibUSB link(*context.usb);
    DeviceIdentity identity;
    std::ostringstream why;  // after the status line
    PollResult result;
    if (OpenSplicerFor(link, context.choice, identity, result, why) == kExitAmbiguous) {
        // Not "Not connected.": there are splicers, only which one is not said.
        context.err << why.str();
        return kExitAmbiguous;
    }
    if (result == PollResult::Identified) {
        context.out << ConnectedStatusText(identity) << '\n';
        if (context.json) SetInfoResult(*context.json, identity);
        return kExitOk;
    }
    context.out << kNotConnectedText << '\n' << std::flush;
    context.err << why.str();
    switch (result) {
    case PollResult::OpenFailed:  // the reason is out
        return kExitOpenFailed;
    case PollResult::Unidentified:
        context.err << "tessaly-cli: a splicer is attached but did not identify itself\n";
        return kExitNotIdentified;
    default:  // not found, or gone while it was being identified
        return kExitNotFound;
    }
}

VerbEntry DefineInfo(CLI::App& command) {
    command.footer(ExitCodesHelp(command.get_name(), {kExitOk, kExitNotFound, kExitOpenFailed, kExitNotIdentified,
                                                      kExitNoUsbLibrary, kExitAmbiguous, kExitUsage}));
    return &RunInfo;
}

}  // namespace tessaly::cli
