#include "stop_signals.h"

#include <atomic>
#include <thread>

#include "interrupt.h"

namespace tessaly::cli {
namespace {

StopToken g_token;
std::atomic<StopTarget*> g_target{nullptr};
static_assert(std::atomic<StopTarget*>::is_always_lock_free, "used from a signal handler");
// Handlers passing a request on right now. On Windows the handler runs on a thread of its own:
// a target is not let go (and destroyed) while one may still be calling it.
std::atomic<int> g_passing{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

void PassOn() {
    ++g_passing;
    if (StopTarget* target = g_target.load()) target->RequestStop();
    --g_passing;
}

void OnStopRequest() {
    g_token.RequestStop();
    PassOn();
}

}  // namespace

StopSignals::StopSignals() {
    g_token.Reset();
    // Whatever was in place, ignored included: a stop sent to the program always stops it cleanly.
    platform::CatchStopRequests(&OnStopRequest);
}

StopSignals::~StopSignals() {
    platform::ReleaseStopRequests();
    PassOnTo(nullptr);
}

const StopToken& StopSignals::Token() { return g_token; }

void StopSignals::PassOnTo(StopTarget* target) {
    g_target.store(target);
    if (target == nullptr) {
        while (g_passing.load() != 0) std::this_thread::yield();
        return;
    }
    PassOnAgain();
}

void StopSignals::PassOnAgain() {
    if (g_token.StopRequested()) PassOn();
}

}  // namespace tessaly::cli
