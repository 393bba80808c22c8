// Saving a file so that it is either complete under its name or not there at all: the bytes go
// to a new file beside the target, are flushed to the disk, and only then take the target's
// name. A full disk, a failed write or a failed close leaves any earlier file of that name as
// it was and no partial file behind.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace tessaly::history {

// Writes the parts one after the other as the file `path`, replacing a file of that name.
// Returns 0 on success, else the errno value of the step that failed.
int WriteWholeFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts);

}  // namespace tessaly::history
