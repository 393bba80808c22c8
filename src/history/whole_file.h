// Saving a file so that it is either complete under its name or not there at all: the bytes go
// to a new file with a short hidden name beside the target, are flushed to the disk, and only
// then take the target's name. A full disk, a failed write or a failed close leaves any earlier
// file of that name as it was and no partial file behind.
//
// What a user would expect of the name they gave is kept too: a replaced file keeps its
// permission bits, a read-only one is not replaced, a symbolic link stays and its target gets
// the bytes, and a pipe or character device (such as /dev/stdout) is written into. A name made
// up for the user never replaces anything: the file takes "-2", "-3"... before its extension.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace tessaly::history {

enum class SaveKind {
    Chosen,          // a name the user gave: an existing file of that name is replaced
    Default,         // a name made up for the user: an existing file is never replaced
    StandardOutput,  // the bytes go to standard output; the path is not used
};

struct SaveTarget {
    std::string path;
    SaveKind kind = SaveKind::Chosen;
};

struct SaveOutcome {
    int error = 0;     // 0 on success, else the errno value of the step that failed
    std::string path;  // where the bytes went (a default name with its suffix), or "-"
};

// Writes the parts one after the other to the target.
SaveOutcome SaveWholeFile(const SaveTarget& target, std::initializer_list<std::span<const uint8_t>> parts);

// `path` with "-N" put in front of the extension of its file name ("a/b.csv", 2: "a/b-2.csv").
std::string WithNumberSuffix(const std::string& path, int number);

}  // namespace tessaly::history
