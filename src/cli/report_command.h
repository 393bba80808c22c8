// `tessaly-cli report [FILE]`: one file to attach to a support request.
#pragma once

#include "cli/verb.h"

namespace tessaly::cli {

// The report is a .tgz (doctor/support_archive.h) holding the doctor's checks, the versions of
// the program, the libraries and the system, the splicer list, and the trace, log and output
// of one `info` run. Serial numbers stay in: support needs them. Of the user's files and
// settings only whether the window's two remembered folders exist goes in, never their paths.
VerbEntry DefineReport(CLI::App& command);

}  // namespace tessaly::cli
