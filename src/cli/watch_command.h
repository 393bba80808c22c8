// `tessaly-cli watch`: the connection monitor on a terminal, one line per change of state.
#pragma once

#include "cli/verb.h"

namespace tessaly::cli {

// Runs the connection monitor (the window's, with no window) until SIGINT or SIGTERM, printing
// the connected text or "Not connected." with a timestamp whenever it changes.
VerbEntry DefineWatch(CLI::App& command);

}  // namespace tessaly::cli
