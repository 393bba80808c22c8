#include "cli/restart_wait.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "base/log.h"
#include "link/connection.h"

namespace tessaly::cli {
namespace {

using Clock = std::chrono::steady_clock;

// A search every 300 ms: a restart takes seconds, and each search of a splicer chosen by
// serial number opens every candidate.
constexpr std::chrono::milliseconds kStep{100};
constexpr int kStepsPerSearch = 3;

// Waits until the next search, or less when the time runs out; false on a stop.
bool Pause(const StopToken& stop, Clock::time_point deadline) {
    for (int i = 0; i < kStepsPerSearch; ++i) {
        if (stop.StopRequested()) return false;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) break;
        std::this_thread::sleep_for(std::min<Clock::duration>(kStep, deadline - now));
    }
    return !stop.StopRequested();
}

}  // namespace

SplicerChoice FollowedSplicer(const SplicerChoice& choice, const DeviceIdentity& before, const std::string& port) {
    if (!choice.Any()) return choice;
    if (before.Identified() && !before.Serial().empty()) return {before.Serial(), {}};
    return {{}, port};
}

RestartResult WaitForRestart(CLibUSB& link, const SplicerChoice& choice, const DeviceIdentity& before,
                             std::chrono::milliseconds limit, const StopToken& stop) {
    const Clock::time_point deadline = Clock::now() + limit;
    // Where the flashed splicer sits now: its device number goes when it leaves.
    std::optional<FoundSplicer> flashed;
    for (const FoundSplicer& f : link.FindSplicers(true))
        if (link.IsOpenOn(f.device)) flashed = f;
    link.CloseDevice();
    const SplicerChoice followed = FollowedSplicer(choice, before, flashed ? flashed->port : std::string());
    Log(LogLevel::Info, "flash: waiting for the splicer to restart (%s)",
        followed.Any() ? "any splicer" : followed.Describe().c_str());

    RestartResult result;
    bool left = !flashed.has_value();
    for (;;) {
        if (!left) {
            const std::vector<FoundSplicer> found = link.FindSplicers();
            left = std::none_of(found.begin(), found.end(), [&](const FoundSplicer& f) {
                return f.bus == flashed->bus && f.address == flashed->address;
            });
            if (left) Log(LogLevel::Info, "flash: the splicer has left the bus");
        }
        if (left) {
            DeviceIdentity identity;
            if (PollConnection(link, identity, nullptr, nullptr, followed) == PollResult::Identified) {
                link.CloseDevice();
                result.after = identity;
                const bool same = before.Identified() && before.Version() == identity.Version();
                result.outcome = same ? RestartOutcome::Unchanged : RestartOutcome::Restarted;
                return result;
            }
            link.CloseDevice();  // one that did not identify itself is tried again next time
        }
        if (Clock::now() >= deadline) {
            result.outcome = left ? RestartOutcome::NotBack : RestartOutcome::NotLeft;
            return result;
        }
        if (!Pause(stop, deadline)) {
            link.CloseDevice();
            result.outcome = RestartOutcome::Stopped;
            return result;
        }
    }
}

}  // namespace tessaly::cli
