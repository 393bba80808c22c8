// flash --wait: after "Complete." the splicer restarts to run its new firmware. The splicer
// that was flashed is followed while it does: it must leave the bus and come back, identified,
// within the time given. The bus is searched as the connection monitor searches it.
#pragma once

#include <chrono>
#include <string>

#include "base/job.h"
#include "link/device_identity.h"
#include "link/lib_usb.h"

namespace tessaly::cli {

// The default of --wait: long enough for a splicer that writes its flash before it restarts.
inline constexpr std::chrono::seconds kRestartWaitDefault{120};

enum class RestartOutcome {
    Restarted,  // left and came back with another version (or none was known before)
    Unchanged,  // left and came back with the version it had
    NotLeft,    // still on the bus when the time ran out
    NotBack,    // left, and not back in time
    Stopped,    // a stop signal ended the wait
};

struct RestartResult {
    RestartOutcome outcome = RestartOutcome::NotLeft;
    DeviceIdentity after;  // Restarted, Unchanged
};

// Who is followed back: the splicer `choice` names (--serial, --port); without one, the one
// with the serial number it told before the upload (`before`); when it told none, the one at
// the port it was flashed at, where known, else any splicer.
SplicerChoice FollowedSplicer(const SplicerChoice& choice, const DeviceIdentity& before, const std::string& port);

// Waits up to `limit` for the splicer the link is open on (or was, when it has left already)
// to leave the bus and for `followed` to come back identified. The link is closed first and is
// closed again at the end. `stop` is seen between two searches, every 100 ms.
RestartResult WaitForRestart(CLibUSB& link, const SplicerChoice& choice, const DeviceIdentity& before,
                             std::chrono::milliseconds limit, const StopToken& stop);

}  // namespace tessaly::cli
