/*
 * Implements the file calls on Win32 handles. Paths are widened to UTF-16 with '/' turned to '\',
 * a File holds the HANDLE cast to intptr_t, and every Windows error passes through ErrnoOf, so
 * callers see errno values as on Linux. Reads and writes are split into pieces of at most kMaxIo,
 * because ReadFile and WriteFile take a DWORD count. Several calls bend Windows toward Linux
 * behavior: folders open for status, read-only files can be removed, and console or pipe output
 * needs no flush. Device names are checked here because this system reserves them.
 */
#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/wide_text.h"
#include "platform/windows_errors.h"

namespace tessaly::platform {
namespace {

HANDLE H(const File& file) { return reinterpret_cast<HANDLE>(file.Native()); }
// INVALID_HANDLE_VALUE converts to -1, so a failed CreateFileW yields a File that is not Valid and
// that Close leaves alone.
File Own(HANDLE handle) { return File(reinterpret_cast<std::intptr_t>(handle)); }

// Other handles may read, write and delete while this one is open, so a status look never blocks
// them.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The largest single ReadFile or WriteFile.
constexpr size_t kMaxIo = 1u << 30;

FileStatus Failed(int error) {
    FileStatus status;
    status.error = error;
    return status;
}

int WriteHandle(HANDLE handle, std::span<const uint8_t> bytes, size_t chunk) {
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        // Taking the minimum with kMaxIo keeps the count within a DWORD. Example: 3 GiB with the
        // default chunk goes out as three writes of 1 GiB.
        const auto want = static_cast<DWORD>(std::min({left, chunk, kMaxIo}));
        // LastErrno maps the error and sets errno too, so the returned value and errno agree.
        if (!WriteFile(handle, p, want, &written, nullptr)) return LastErrno();
        // A write that accepts no bytes would loop forever, so it is reported as a full disk.
        if (written == 0) return errno = ENOSPC;
        p += written;
        left -= written;
    }
    return 0;
}

}  // namespace

// Maps a Windows error to the nearest errno, and anything not listed becomes EIO. Sharing and lock
// violations read as EACCES, the error a Linux caller checks for refused access.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        default: return EIO;
    }
}

// Sets errno and returns it, so a caller can do both in one return statement.
int LastErrno() { return errno = ErrnoOf(GetLastError()); }

// Also used by the status, open and remove calls, so each of them accepts paths written with '/'.
std::wstring WidePath(const std::string& utf8) {
    std::wstring wide = Widen(utf8);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsolutePath(std::u16string_view path) {
    auto separator = [](char16_t c) { return c == u'/' || c == u'\\'; };
    if (!path.empty() && separator(path[0])) return true;
    // The size check comes before path[1] and path[2] are read. "C:\x" is absolute, while "C:x",
    // relative to that drive's current folder, is not.
    const bool letter = path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
    return letter && path[1] == u':' && separator(path[2]);
}

std::u16string FileNameKey(std::u16string_view name) {
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.remove_suffix(1);
    // wchar_t is 16 bits on Windows, so each UTF-16 unit is copied unchanged.
    std::wstring wide(name.begin(), name.end());
    // The system's own case mapping, letter by letter, as the file system compares.
    if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return std::u16string(wide.begin(), wide.end());
}

int File::Close() {
    if (m_native == kInvalid) return 0;
    // The member is marked invalid before CloseHandle, so a failed close is never tried twice on
    // one handle.
    const auto handle = reinterpret_cast<HANDLE>(std::exchange(m_native, kInvalid));
    return CloseHandle(handle) ? 0 : LastErrno();
}

FileStatus StatusOf(const std::string& path, bool followLinks) {
    // Attributes only: opening this way reads nothing and takes no lock worth the name.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const File file = Own(CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, flags, nullptr));
    if (!file.Valid()) return Failed(LastErrno());
    // The handle closes when `file` leaves scope, after the handle overload has read it.
    return StatusOf(file);
}

FileStatus StatusOf(const File& file) {
    FileStatus status;
    // A console, pipe or other non-disk handle has no attributes or size to read, so it returns
    // with size 0.
    switch (GetFileType(H(file))) {
        case FILE_TYPE_DISK: break;
        case FILE_TYPE_CHAR: status.kind = FileKind::CharDevice; return status;
        case FILE_TYPE_PIPE: status.kind = FileKind::Fifo; return status;
        default: status.kind = FileKind::Other; return status;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(H(file), &info)) return Failed(LastErrno());
    // The reparse point is tested before the folder flag, so a folder that is also a reparse point
    // reports Link.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        status.kind = FileKind::Link;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        status.kind = FileKind::Folder;
    } else {
        status.kind = FileKind::Regular;
    }
    // Joins the two 32-bit halves: a high part of 1 and a low part of 5 give 4,294,967,301 bytes.
    status.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    status.noWriteBit = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return status;
}

File OpenForReading(const std::string& path) {
    // A folder opens, as on Linux; reading it then fails.
    File file = Own(CreateFileW(WidePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Sets errno as the header promises and still returns the invalid File.
    if (!file.Valid()) LastErrno();
    return file;
}

ReadOpen OpenSharedForReading(const std::string& path, File* out, uint64_t* size, FileIdentity* identity) {
    // Others may read it, and remove its name as on Linux, but not write to it.
    File file = Own(CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) return ReadOpen::kCannotOpen;
    // This is tested before the attributes are read, and the handle is closed as `file` leaves
    // scope.
    if (GetFileType(H(file)) != FILE_TYPE_DISK) return ReadOpen::kNotDiskFile;
    BY_HANDLE_FILE_INFORMATION info{};
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder open, so it is refused here instead.
    if (!GetFileInformationByHandle(H(file), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return ReadOpen::kCannotOpen;
    }
    *size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    *identity = {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    *out = std::move(file);
    return ReadOpen::kOk;
}

bool ReadAt(const File& file, uint64_t position, void* buffer, size_t length) {
    if (!file.Valid()) return false;
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        if (position > static_cast<uint64_t>(INT64_MAX)) return false;
        // A fresh OVERLAPPED for each call carries the position, split into low and high 32-bit
        // halves.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD n = 0;
        // n == 0 is the end of the file before `length` bytes came, so it counts as a short read.
        if (!ReadFile(H(file), out, static_cast<DWORD>(std::min(length, kMaxIo)), &n, &at) || n == 0) return false;
        out += n;
        position += n;
        length -= n;
    }
    return true;
}

int64_t Read(const File& file, void* buffer, size_t length) {
    DWORD n = 0;
    // A read at the end of a disk file succeeds with n == 0, which is already the end value.
    if (ReadFile(H(file), buffer, static_cast<DWORD>(std::min(length, kMaxIo)), &n, nullptr)) return n;
    const DWORD error = GetLastError();
    // A closed pipe writer and an end-of-file error both read as the end (0), as read() gives on
    // Linux.
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    errno = ErrnoOf(error);
    return -1;
}

int WriteAll(const File& file, std::span<const uint8_t> bytes, size_t chunk) {
    return WriteHandle(H(file), bytes, chunk);
}

int FlushToDisk(const File& file) { return FlushFileBuffers(H(file)) ? 0 : LastErrno(); }

File OpenForWritingInto(const std::string& path) {
    // Others may keep reading and writing the same pipe or device. No FILE_SHARE_DELETE is given.
    File file = Own(CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) LastErrno();
    return file;
}

int WriteToStandardOutput(std::span<const uint8_t> bytes) {
    return WriteHandle(GetStdHandle(STD_OUTPUT_HANDLE), bytes, SIZE_MAX);
}

int FlushStandardOutput() {
    // Only a file on a disk keeps data that a flush could lose; a console or pipe has none.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // Only a disk file goes on to FlushFileBuffers.
    if (GetFileType(out) != FILE_TYPE_DISK) return 0;
    return FlushFileBuffers(out) ? 0 : LastErrno();
}

void SetFileTimes(const File& file, uint64_t lastAccessTicks, uint64_t lastWriteTicks, bool readOnly) {
    // A read-only file's attributes go with its times in one call: Wine 10 clears the read-only
    // attribute on a change of times alone, and a read-only member would come out writable.
    // 0 leaves a time, or the attributes, as they are.
    FILE_BASIC_INFO info{};
    info.LastAccessTime.QuadPart = static_cast<LONGLONG>(lastAccessTicks);
    info.LastWriteTime.QuadPart = static_cast<LONGLONG>(lastWriteTicks);
    info.FileAttributes = readOnly ? FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE : 0;
    // The result is not checked, so a failure leaves the times and attributes as they were.
    SetFileInformationByHandle(H(file), FileBasicInfo, &info, sizeof info);
}

std::optional<std::string> CurrentFolder() {
    // Asked with no buffer, the call returns the length including the terminating null. On
    // success, the second call returns the length without it, so n < needed. n >= needed means the
    // path grew between the two calls.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return std::nullopt;
    std::wstring wide(needed, L'\0');
    const DWORD n = GetCurrentDirectoryW(needed, wide.data());
    if (n == 0 || n >= needed) return std::nullopt;
    wide.resize(n);
    // "C:\" keeps its separator, as "/" does.
    if (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
    return Narrow(wide);
}

int RemoveFile(const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (DeleteFileW(wide.c_str())) return 0;
    const DWORD error = GetLastError();
    // The attributes are read only to tell why access was denied.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Only access denied can come from a folder or from the read-only attribute, so every other
    // error is mapped straight.
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES) return errno = ErrnoOf(error);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return errno = EISDIR;
    // Access denied on a file that is not read-only is not the attribute's doing, so it is
    // reported as it came.
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) return errno = ErrnoOf(error);
    // On Linux the folder decides whether a name may go, not the file: the read-only attribute
    // is lifted for the removal, and put back if it fails all the same.
    if (!SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) return LastErrno();
    if (DeleteFileW(wide.c_str())) return 0;
    const int failed = LastErrno();
    // The attributes are put back, but the error of the failed delete is the one returned.
    SetFileAttributesW(wide.c_str(), attributes);
    return errno = failed;
}

int RemoveFolder(const std::string& path) {
    return RemoveDirectoryW(WidePath(path).c_str()) ? 0 : LastErrno();
}

bool IsDeviceName(const std::string& path) {
    // A path in the device or raw namespace, in either separator form, is refused here before any
    // stem is taken.
    if (path.starts_with("\\\\.\\") || path.starts_with("\\\\?\\") || path.starts_with("//./") ||
        path.starts_with("//?/")) {
        return false;
    }
    // The name starts after the last separator of either kind.
    size_t start = path.find_last_of("/\\");
    if (start != std::string::npos) {
        ++start;
    } else {
        start = path.size() >= 2 && path[1] == ':' ? 2 : 0;  // "C:aux.csv"
    }
    // The system reads the name up to its first dot (or stream colon), blanks at its end dropped.
    size_t end = path.find_first_of(".:", start);
    // Example: "dir/aux .txt" stops at the dot, drops the blank and gives stem "AUX", so it is
    // true. "con:stream" gives "CON".
    if (end == std::string::npos) end = path.size();
    while (end > start && path[end - 1] == ' ') --end;
    std::string stem = path.substr(start, end - start);
    for (char& c : stem) {
        // Only ASCII letters are upper-cased, which is enough to match the reserved names.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (stem == name) return true;
    }
    // "COM1" leaves "1" and is a device name. "COM10" leaves "10", is not one digit, and is false.
    if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
    const std::string digit = stem.substr(3);
    // 0-9, and the superscripts one, two and three (UTF-8), which the system takes for digits.
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
           digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// ErrnoOf turns both disk-full codes into ENOSPC, and no quota errno is produced on this side.
bool IsNoSpaceError(int error) { return error == ENOSPC; }

std::optional<uint64_t> FreeSpace(const std::string& folder) {
    ULARGE_INTEGER available{};
    // The first out-value is the number of bytes free to the calling user, so quotas are counted.
    if (!GetDiskFreeSpaceExW(WidePath(folder).c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

}  // namespace tessaly::platform
