// `tessaly-cli watch`: the connection monitor on a terminal, one line per change of state.
#pragma once

#include <string>

#include "cli/verb.h"

namespace tessaly::cli {

// What `watch` saw of one splicer in one poll, when it watches every splicer: the text printer
// turns it into lines, and another printer can take the same record.
struct WatchEvent {
    enum class Kind {
        Arrived,     // a splicer appeared on the bus (not yet opened)
        Identified,  // it was opened and identified itself: `identity`
        OpenFailed,  // it could not be opened: `error` (once per reason; tried at every poll)
        Left,        // it left the bus; `identity` holds what it had said, if anything
    };
    Kind kind = Kind::Arrived;
    std::string time;  // local time, to the second
    std::string port;  // empty when the system does not tell it
    int bus = 0;
    int address = 0;
    DeviceIdentity identity;
    OpenError error;
};

// Runs the connection monitor (the window's, with no window) until SIGINT or SIGTERM, printing
// the connected text or "Not connected." with a timestamp whenever it changes. With --serial or
// --port it follows the chosen splicer; without, every splicer, each by its own status line.
VerbEntry DefineWatch(CLI::App& command);

}  // namespace tessaly::cli
