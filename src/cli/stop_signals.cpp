#include "stop_signals.h"

#include <atomic>
#include <csignal>

namespace tessaly::cli {
namespace {

StopToken g_token;
std::atomic<StopTarget*> g_target{nullptr};
static_assert(std::atomic<StopTarget*>::is_always_lock_free, "used from a signal handler");

struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};

extern "C" void OnStopSignal(int) {
    g_token.RequestStop();
    if (StopTarget* target = g_target.load()) target->RequestStop();
}

}  // namespace

StopSignals::StopSignals() {
    g_token.Reset();
    // Installed whatever the disposition was, ignored included (a background job of a
    // non-interactive shell): a stop signal sent to the program always stops it cleanly.
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &g_oldInt);
    ::sigaction(SIGTERM, &action, &g_oldTerm);
}

StopSignals::~StopSignals() {
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    g_target.store(nullptr);
}

const StopToken& StopSignals::Token() { return g_token; }

void StopSignals::PassOnTo(StopTarget* target) {
    g_target.store(target);
    PassOnAgain();
}

void StopSignals::PassOnAgain() {
    if (!g_token.StopRequested()) return;
    if (StopTarget* target = g_target.load()) target->RequestStop();
}

}  // namespace tessaly::cli
