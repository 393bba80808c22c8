// The running program's short name ("tessaly-cli"), as messages and log records start with it.
#pragma once

namespace tessaly::platform {

// The file name of the program without its folder (and on Windows without ".exe"), UTF-8.
const char* ProgramName();

}  // namespace tessaly::platform
