/*
 * Linux needs no console setup: arguments pass through unchanged, and standard output is matched
 * to a path by device and inode.
 */
#include "platform/console.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::platform {

std::vector<std::string> PrepareConsole(int argc, char** argv) { return {argv, argv + argc}; }

bool ErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

// stat follows links, so /dev/stdout compares equal to descriptor 1's file.
bool IsStandardOutputFile(const std::string& path) {
    struct stat named {}, out {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && named.st_dev == out.st_dev &&
           named.st_ino == out.st_ino;
}

}  // namespace tessaly::platform
