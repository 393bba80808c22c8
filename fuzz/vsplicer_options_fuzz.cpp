// libFuzzer target for the virtual splicer's option text (TESSALY_VSPLICER): each input is the
// variable's text, parsed, and the splicers it describes built, as every front end builds them.
// Options that would make the build itself slow or touch a file (a large history, a replay)
// are parsed but not built.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vsplicer/vsplicer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    const vsplicer::Config config = vsplicer::ParseConfig(text, &problems);
    for (const vsplicer::SplicerConfig& splicer : config.Splicers()) {
        const size_t imageBytes = size_t{splicer.imageWidth} * splicer.imageHeight * 3;
        if (splicer.replayFile.empty() && splicer.historyBytes <= (1u << 20) && imageBytes <= (1u << 20)) {
            (void)vsplicer::MakeSplicer(splicer);
        }
        (void)vsplicer::PortBus(splicer.port);
    }
    (void)config.BusCount();
    return 0;
}
