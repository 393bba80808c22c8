#include "cli/stop_signals.h"

#include "platform/interrupt.h"

namespace tessaly::cli {
namespace {

StopToken g_token;

void OnStopRequest() { g_token.RequestStop(); }

}  // namespace

StopSignals::StopSignals() {
    g_token.Reset();
    // Whatever was in place, ignored included: a stop sent to the program always stops it cleanly.
    platform::CatchStopRequests(&OnStopRequest);
}

StopSignals::~StopSignals() { platform::ReleaseStopRequests(); }

const StopToken& StopSignals::Token() { return g_token; }

}  // namespace tessaly::cli
