// libFuzzer target for the virtual splicer's option text (TESSALY_VSPLICER): each input is the
// variable's text, parsed, and the splicer it describes built, as every front end builds it.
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
    const size_t imageBytes = size_t{config.imageWidth} * config.imageHeight * 3;
    if (config.replayFile.empty() && config.historyBytes <= (1u << 20) && imageBytes <= (1u << 20)) {
        (void)vsplicer::MakeSplicer(config);
    }
    return 0;
}
