// tessaly-cli run as a user runs it, over the system's libusb-0.1.so.4 behind vsplicer-usbfs or
// over the drop-in library, with the splicer TESSALY_VSPLICER describes. The test program
// defines TESSALY_CLI, VSPLICER_USBFS and TESSALY_VSPLICER_LIB.
#pragma once

#include <string>

#include "shell.h"

namespace tessaly::testing {

using CliOutcome = ShellOutcome;  // stdout and stderr together

// Runs a shell command line with stderr folded into stdout.
inline CliOutcome Shell(const std::string& command) { return RunShell(command + " 2>&1"); }

enum class Front { DropIn, Usbfs };

// tessaly-cli `arguments` (shell words) through `front`, in `folder` when one is given, with
// `environment` (shell assignments) besides TESSALY_VSPLICER.
inline CliOutcome RunCli(Front front, const std::string& splicer, const std::string& arguments,
                         const std::string& folder = {}, const std::string& environment = {}) {
    const std::string through = front == Front::Usbfs ? "'" + std::string(VSPLICER_USBFS) + "' "
                                                      : "LD_LIBRARY_PATH='" + std::string(TESSALY_VSPLICER_LIB) + "' ";
    const std::string in = folder.empty() ? std::string() : "cd '" + folder + "' && ";
    return Shell(in + environment + " TESSALY_VSPLICER='" + splicer + "' " + through + "'" + TESSALY_CLI + "' " +
                 arguments);
}

}  // namespace tessaly::testing
