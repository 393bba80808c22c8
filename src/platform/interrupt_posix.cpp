#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace tessaly::platform {
namespace {

std::atomic<StopRequestHandler> g_handler{nullptr};
static_assert(std::atomic<StopRequestHandler>::is_always_lock_free, "read in a signal handler");

struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};

extern "C" void OnStopSignal(int) {
    if (const StopRequestHandler handler = g_handler.load()) handler();
}

}  // namespace

void CatchStopRequests(StopRequestHandler handler) {
    g_handler.store(handler);
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &g_oldInt);
    ::sigaction(SIGTERM, &action, &g_oldTerm);
}

void ReleaseStopRequests() {
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    g_handler.store(nullptr);
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace tessaly::platform
