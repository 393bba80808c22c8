// The program's console: its arguments and its text are UTF-8 on both systems.
#pragma once

#include <string>
#include <vector>

namespace tessaly::platform {

// Called first in main. Returns the program's arguments as UTF-8 and makes standard output and
// standard error carry UTF-8 bytes as they are. Linux: `argv` as given, nothing else to do.
// Windows: the arguments come from the wide command line (argv is in the ANSI code page, which
// cannot hold every name), the console shows UTF-8 and understands the escape sequences the
// progress is redrawn with, and nothing turns "\n" into "\r\n", so that a file written to
// standard output arrives byte for byte. The console's own settings are put back at exit.
std::vector<std::string> PrepareConsole(int argc, char** argv);

// Whether standard error is a terminal that redraws a line in place ("\r", "\x1b[K").
bool ErrorIsTerminal();

// Whether `path` (UTF-8) names the very file standard output writes to, such as /dev/stdout.
bool IsStandardOutputFile(const std::string& path);

}  // namespace tessaly::platform
