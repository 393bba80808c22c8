// The user or the system asking the program to stop: SIGINT, SIGTERM, SIGHUP (the terminal or
// the ssh session closed) and SIGPIPE (a reader of our output gone) on Linux; Ctrl-C,
// Ctrl-Break and the console window being closed on Windows.
#pragma once

namespace tessaly::platform {

using StopRequestHandler = void (*)();

// Sends every stop request to `handler` until ReleaseStopRequests, whatever was in place before,
// ignored included (a background job of a non-interactive shell; on Windows a process started
// in a process group of its own): a stop asked of the program always reaches it. The handler
// runs in a signal handler on Linux and on a thread of its own on Windows: it must only set
// lock-free flags. Closing the console window leaves the program the seconds Windows grants
// to end by itself.
void CatchStopRequests(StopRequestHandler handler);

// Puts back what was in place (on Windows, Ctrl-C stays enabled).
void ReleaseStopRequests();

// Whether a stop request has come since the last CatchStopRequests: for a write to standard
// error that must not hold up the stop (a full pipe nobody reads).
bool StopRequestArrived();

// A write beyond a file-size limit fails with EFBIG instead of ending the program (SIGXFSZ on
// Linux; Windows has no such signal).
void IgnoreFileSizeSignal();

}  // namespace tessaly::platform
