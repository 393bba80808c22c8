#include "platform/folder_lock.h"

#include <windows.h>

#include <cerrno>

#include "platform/wide_text.h"
#include "platform/windows_errors.h"

namespace tessaly::platform {
namespace {

// The locked byte lies far beyond the text in the file, so a second comer can read the text.
constexpr DWORD kLockedOffsetHigh = 1;

}  // namespace

LockOutcome TryLockFile(const std::string& path, File* lock, std::string* holder, int* error) {
    // A reparse point is opened as itself, never followed, and then refused.
    const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = LastErrno();
        return LockOutcome::Failed;
    }
    File file(reinterpret_cast<std::intptr_t>(handle));
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        *error = EINVAL;
        return LockOutcome::Failed;
    }
    OVERLAPPED at{};
    at.OffsetHigh = kLockedOffsetHigh;
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD code = GetLastError();
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
            *error = LastErrno();
            return LockOutcome::Failed;
        }
        char text[32] = {};
        DWORD n = 0;
        if (!ReadFile(handle, text, sizeof text - 1, &n, nullptr)) n = 0;
        holder->assign(text, n);
        return LockOutcome::Busy;
    }
    const std::string pid = std::to_string(GetCurrentProcessId());
    DWORD written = 0;
    // Only a courtesy to the next comer: the lock holds without it.
    if (SetEndOfFile(handle)) WriteFile(handle, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
    *lock = std::move(file);
    return LockOutcome::Taken;
}

}  // namespace tessaly::platform
