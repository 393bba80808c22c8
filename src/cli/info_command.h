// `tessaly-cli info`: which splicer is attached.
#pragma once

#include "cli/verb.h"

namespace tessaly::cli {

// Runs the connection monitor's first poll once (find, open, identify with two tries) and
// prints the status line as the window would show it.
VerbEntry DefineInfo(CLI::App& command);

// The verb's run, for another verb that reports it (report).
int RunInfo(const VerbContext& context);

}  // namespace tessaly::cli
