// libFuzzer target for the replay's capture reader: each input is a capture file in a private
// scratch folder, loaded as the virtual splicer loads a trace, then served read by read until
// the replay ends or diverges.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "vsplicer/replay.h"

namespace {

std::filesystem::path g_scratch;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_scratch = tessaly::fuzzing::MakeScratchFolder("tessaly-fuzz-replay");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path capture = g_scratch / "trace.pcap";
    tessaly::fuzzing::WriteInput(capture, data, size);
    vsplicer::Replay replay;
    std::string error;
    if (!replay.Load(capture.string(), &error)) return 0;
    // A small buffer makes the copy's length check bite; each read takes one transfer (a
    // recorded request met by a read ends the replay as a divergence).
    uint8_t reply[64];
    const size_t transfers = replay.Transfers();
    for (size_t i = 0; i < transfers && !replay.Diverged(); ++i) {
        if (replay.Read(reply, sizeof reply).unplug) break;
    }
    if (replay.Served() > transfers) tessaly::fuzzing::Fail("replay_fuzz", "served more than was recorded");
    return 0;
}
