// tessaly-cli: the command-line companion. main only parses and dispatches to the verb table;
// the USB library is loaded only for a verb that talks to the splicer.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

#include "exit_codes.h"
#include "tessaly_version.h"
#include "usb_api.h"
#include "verb.h"

namespace {

// Shown by the window too when the USB library is missing.
constexpr const char* kNoUsbLibraryText = "Connect the Fusion Splicer first!";

constexpr const char* kExitCodesHelp =
    "Exit codes:\n"
    "  0   success\n"
    "  2   no splicer found\n"
    "  3   splicer found but could not be opened or claimed\n"
    "  4   splicer did not identify itself\n"
    "  5   USB library missing\n"
    "  10  receive buffer could not be obtained\n"
    "  11  image number not within 1 to 500 (nothing sent)\n"
    "  12  no usable header reply (\"Send command failed.\")\n"
    "  13  export file or image not on the splicer\n"
    "  14  announced length larger than the 5 MiB receive buffer\n"
    "  15  data transfer failed (\"Receive data failed.\")\n"
    "  16  image size does not fit the data received\n"
    "  17  file could not be written whole (nothing left under its name)\n"
    "  18  set-model: the write to the splicer failed\n"
    "  20-28 flash: each ending but \"Complete.\" has its own code (see flash --help)\n"
    "  64  usage error (unknown verb, option or argument)\n"
    "'tessaly-cli VERB --help' shows the options and exit codes of one verb.";

}  // namespace

int main(int argc, char** argv) {
    using namespace tessaly::cli;
    // The program's own name, not the path it was started by.
    CLI::App app{"Talks to a fusion splicer over USB.", "tessaly-cli"};
    app.set_version_flag("--version", std::string("tessaly-cli ") + kTessalyVersion);
    app.require_subcommand(1);
    app.footer(kExitCodesHelp);
    app.get_formatter()->column_width(24);

    struct Chosen {
        const Verb* verb;
        CLI::App* command;
        VerbEntry entry;
    };
    std::vector<Chosen> verbs;
    for (const Verb& verb : Verbs()) {
        CLI::App* command = app.add_subcommand(verb.name, verb.summary);
        verbs.push_back({&verb, command, verb.define(*command)});
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);  // prints help, version or the error
        return code == 0 ? kExitOk : kExitUsage;
    }

    for (const Chosen& c : verbs) {
        if (!c.command->parsed()) continue;
        const tessaly::UsbApi* usb = nullptr;
        if (c.verb->needsUsb) {
            std::string why;
            usb = tessaly::LoadUsbLibrary(&why);
            if (usb == nullptr) {
                std::cerr << kNoUsbLibraryText << '\n' << "tessaly-cli: " << why << '\n';
                return kExitNoUsbLibrary;
            }
        }
        return c.entry(VerbContext{usb, std::cout, std::cerr});
    }
    return kExitUsage;  // require_subcommand makes this unreachable
}
