// One run at a time in a folder: an advisory lock on a lock file in it (flock on Linux, LockFileEx
// on Windows), which the system drops when the holder's process ends, however it ends.
#pragma once

#include <string>

#include "platform/files.h"

namespace tessaly::platform {

enum class LockOutcome {
    Taken,   // `lock` holds it until it is closed
    Busy,    // another open of the file holds it; `holder` says who, when the holder said so
    Failed,  // the lock file cannot be made or opened; `error` says why
};

// Takes the lock of the lock file `path` (created for this user when missing; a link, folder,
// FIFO or device at the name is refused, and nothing opened waits) without waiting. The holder
// writes its process id into the file, so a second comer can name it in `holder`. The lock
// belongs to the open file, so two opens in one process exclude each other as two processes do.
LockOutcome TryLockFile(const std::string& path, File* lock, std::string* holder, int* error);

}  // namespace tessaly::platform
