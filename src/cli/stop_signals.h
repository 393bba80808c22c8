// The one signal guard of tessaly-cli. For a verb that stops cooperatively, SIGINT, SIGTERM,
// SIGHUP and SIGPIPE (on Windows Ctrl-C, Ctrl-Break and closing the console) only ask for a
// stop: they set one token, which the verb hands straight to its job (a download, the upload,
// the connection monitor), and the job sees it at its next exchange. Other verbs keep the
// default dispositions: a signal ends them at once.
#pragma once

#include "base/job.h"

namespace tessaly::cli {

// Installs the handlers for the life of the object (one at a time) and clears the token.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Set by the first stop signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE).
    static const StopToken& Token();
};

}  // namespace tessaly::cli
