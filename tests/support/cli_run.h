// tessaly-cli run by a test over the virtual splicer's drop-in library: on Linux found by its
// soname through LD_LIBRARY_PATH, on Windows named by TESSALY_USB_LIBRARY. The including
// target defines TESSALY_CLI (the program) and TESSALY_VSPLICER_LIB (the drop-in's folder).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

namespace tessaly::testing {

#ifdef _WIN32
inline constexpr const char* kUsbLibraryName = "libusb0.dll";
inline constexpr const char* kLibrarySearchPath = "PATH";
#else
inline constexpr const char* kUsbLibraryName = "libusb-0.1.so.4";
inline constexpr const char* kLibrarySearchPath = "LD_LIBRARY_PATH";
#endif

// The program by an absolute path: a child started in another folder (another drive, on
// Windows) finds it too.
inline std::string CliProgram() {
    const std::u8string path = std::filesystem::absolute(std::filesystem::path(TESSALY_CLI)).u8string();
    return std::string(path.begin(), path.end());
}

// The environment of a run on the virtual splicer configured by `splicer` (TESSALY_VSPLICER).
inline Environment SplicerEnvironment(const std::string& splicer) {
#ifdef _WIN32
    return {{"TESSALY_USB_LIBRARY", std::string(TESSALY_VSPLICER_LIB) + "/" + kUsbLibraryName},
            {"TESSALY_VSPLICER", splicer}};
#else
    return {{kLibrarySearchPath, TESSALY_VSPLICER_LIB}, {"TESSALY_VSPLICER", splicer}};
#endif
}

// tessaly-cli with `arguments`, run to its end.
inline RunOutcome RunCli(const std::vector<std::string>& arguments, const Environment& environment,
                         const ChildOptions& options = {}, std::chrono::seconds deadline = std::chrono::seconds(120)) {
    std::vector<std::string> argv{CliProgram()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(argv, environment, options, deadline);
}

// The words of `line`, split at spaces: for tables of command lines without quoting.
inline std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    while ((start = line.find_first_not_of(' ', start)) != std::string::npos) {
        const size_t end = line.find(' ', start);
        words.push_back(line.substr(start, end - start));
        start = end;
    }
    return words;
}

}  // namespace tessaly::testing
