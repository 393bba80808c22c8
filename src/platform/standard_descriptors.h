// Standard input, output and error made valid before anything else is opened.
#pragma once

namespace tessaly::platform {

// Puts the null device on each of descriptors 0, 1 and 2 that is closed (a program started with
// "2>&-" or ">&-"): otherwise the next file opened, a trace or a saved file, would take that
// number and receive the log lines or the output written to it. Call first thing in main.
void OpenClosedStandardDescriptors();

}  // namespace tessaly::platform
