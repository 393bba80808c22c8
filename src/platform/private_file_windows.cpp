#include "private_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "error_text.h"
#include "system_error_text.h"
#include "wide_text.h"

namespace tessaly::platform {

namespace {

// The common failures in the words the Linux side uses, so a message reads the same on both.
std::string FailureText(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ErrorText(ENOENT);
    case ERROR_ACCESS_DENIED:
        return ErrorText(EACCES);
    default:
        return SystemErrorText(code);
    }
}

}  // namespace

std::FILE* CreatePrivateFile(const std::string& path, std::string* error) {
    const std::wstring wide = Widen(path);
    // FILE_FLAG_OPEN_REPARSE_POINT: a link or junction at the name is opened itself, never
    // followed, and refused below before anything is written.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder cannot be opened for writing; say what it is rather than "access denied".
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            *error = "it is a symbolic link";
        else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            *error = "it is not a regular file";
        else
            *error = FailureText(code);
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        *error = type == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                     ? "it is a symbolic link"
                     : "it is not a regular file";
        CloseHandle(handle);
        return nullptr;
    }
    if (!SetEndOfFile(handle)) {
        *error = FailureText(GetLastError());
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        *error = ErrorText(errno);
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        *error = ErrorText(errno);
        _close(fd);  // closes the handle too
    }
    return file;
}

}  // namespace tessaly::platform
