// A command line run by the shell, as a user would type it: its standard output and exit code.
// Fold standard error in with "2>&1" where a test wants both.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace tessaly::testing {

struct ShellOutcome {
    int exitCode = -1;  // -1: did not exit normally, or could not be run
    std::string out;
};

inline ShellOutcome RunShell(const std::string& command) {
    ShellOutcome r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) r.out.append(chunk.data(), n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace tessaly::testing
