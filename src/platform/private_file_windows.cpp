/*
 * Opens the trace file on Windows with one CreateFileW call that creates it or opens the existing
 * one without following a link. It then checks the opened handle itself: a disk file with no
 * reparse-point or folder attribute, and not the same file as any input. Only after those checks
 * is the file emptied. PrivateFile owns the handle: Write calls WriteFile in chunks, and CutBack
 * moves the file pointer and sets the end there. FailureText words each failure as the Linux side
 * would.
 */
#include "platform/private_file.h"

#include <windows.h>

#include <cerrno>

#include "platform/error_text.h"
#include "platform/system_error_text.h"
#include "platform/wide_text.h"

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
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ErrorText(ENOSPC);
    default:
        return SystemErrorText(code);
    }
}

HANDLE Handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// The same file: the same volume and file index, whatever the names.
bool IsOneOf(const BY_HANDLE_FILE_INFORMATION& file, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        // Access 0 with FILE_FLAG_BACKUP_SEMANTICS opens folders too and asks for no read or write
        // right, and the full share mode lets it open a file another process holds; an input that
        // cannot be opened counts as not the same.
        const HANDLE h = CreateFileW(Widen(input).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool same = GetFileInformationByHandle(h, &info) &&
                          info.dwVolumeSerialNumber == file.dwVolumeSerialNumber &&
                          info.nFileIndexHigh == file.nFileIndexHigh && info.nFileIndexLow == file.nFileIndexLow;
        CloseHandle(h);
        if (same) return true;
    }
    return false;
}

}  // namespace

PrivateFile::~PrivateFile() { CloseHandle(Handle(m_handle)); }

bool PrivateFile::Write(const void* bytes, size_t size, std::string* error) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        // WriteFile takes a DWORD count, so each call gets at most 0x40000000 bytes (1 GiB): a 5
        // GiB buffer goes in five calls.
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        // A write of zero bytes with no error code set is reported as a full disk, as the Linux
        // side reports ENOSPC.
        if (!WriteFile(Handle(m_handle), at, chunk, &written, nullptr) || written == 0) {
            *error = FailureText(written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError());
            return false;
        }
        at += written;
        size -= written;
    }
    return true;
}

bool PrivateFile::CutBack(uint64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    // The pointer moves first because SetEndOfFile cuts at the current position, which is also
    // where the next write then starts.
    return SetFilePointerEx(Handle(m_handle), at, nullptr, FILE_BEGIN) && SetEndOfFile(Handle(m_handle));
}

std::unique_ptr<PrivateFile> CreatePrivateFile(const std::string& path, const std::vector<std::string>& inputs,
                                               std::string* error) {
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
    // OPEN_ALWAYS sets ERROR_ALREADY_EXISTS when it opened rather than created, so this is read
    // before any other call can change the last error.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = GetFileType(handle);
    // Checking the handle rather than the name means what was checked is what gets written; a
    // device or pipe opened by name gives a type other than FILE_TYPE_DISK.
    if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        *error = type == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                     ? "it is a symbolic link"
                     : "it is not a regular file";
        CloseHandle(handle);
        return nullptr;
    }
    if (existed && IsOneOf(info, inputs)) {
        *error = "it is one of this run's input files";
        CloseHandle(handle);
        return nullptr;
    }
    // An existing file is emptied only here, so each refusal above leaves it untouched; the
    // pointer starts at zero, so this cuts it to nothing.
    if (!SetEndOfFile(handle)) {
        *error = FailureText(GetLastError());
        CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<PrivateFile>(reinterpret_cast<intptr_t>(handle));
}

}  // namespace tessaly::platform
