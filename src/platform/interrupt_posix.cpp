#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <csignal>
#include <iterator>

namespace tessaly::platform {
namespace {

std::atomic<StopRequestHandler> g_handler{nullptr};
static_assert(std::atomic<StopRequestHandler>::is_always_lock_free, "read in a signal handler");
std::atomic<bool> g_stopArrived{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");

// A closed terminal or ssh session (SIGHUP) and a reader that went away (SIGPIPE) end a run as
// surely as Ctrl-C does: they get the same clean stop, so no temporary file is left behind and
// an upload ends between two blocks. A write to a closed pipe still fails, with EPIPE.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction g_old[std::size(kStopSignals)] {};

extern "C" void OnStopSignal(int) {
    g_stopArrived.store(true);
    if (const StopRequestHandler handler = g_handler.load()) handler();
}

}  // namespace

void CatchStopRequests(StopRequestHandler handler) {
    g_stopArrived.store(false);
    g_handler.store(handler);
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigset_t stops;
    sigemptyset(&stops);
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        ::sigaction(kStopSignals[i], &action, &g_old[i]);
        sigaddset(&stops, kStopSignals[i]);
    }
    // Blocked by whoever started us, a stop would wait for good: one that is pending arrives now.
    ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

void ReleaseStopRequests() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &g_old[i], nullptr);
    g_handler.store(nullptr);
}

bool StopRequestArrived() { return g_stopArrived.load(); }

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace tessaly::platform
