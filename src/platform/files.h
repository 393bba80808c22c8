// Files and folders as each system names, opens and protects them. Paths are UTF-8 in our code
// on both systems; only the Windows calls see UTF-16. Errors are errno values on both (a Windows
// error is given as the nearest one), so callers keep one set of checks and one strerror.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaly::platform {

// '/' on Linux, where '\' is an ordinary character of a name; '/' and '\' on Windows.
bool IsPathSeparator(char c);
// Starts at a root: '/' or '\' on Linux (the archive reader has always taken both); on Windows
// also a drive letter followed by a separator.
bool IsAbsolutePath(std::u16string_view path);

// The form in which the file system tells file names apart: two names of one key are one file.
// Linux: the name itself. Windows: trailing dots and spaces dropped, as the system drops them,
// and the letters in upper case, for names differ there in case only.
std::u16string FileNameKey(std::u16string_view name);

// An open file (or, on Linux, a folder), closed when it goes out of scope.
class File {
public:
    File() = default;
    explicit File(std::intptr_t native) : m_native(native) {}
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Valid() const { return m_native != kInvalid; }
    std::intptr_t Native() const { return m_native; }
    // Closes now; 0, or the error of the close (data a file system could not keep after all).
    int Close();

private:
    // -1 is both systems' invalid value: a negative descriptor, INVALID_HANDLE_VALUE.
    static constexpr std::intptr_t kInvalid = -1;
    std::intptr_t m_native = kInvalid;
};

enum class FileKind { Missing, Regular, Folder, Link, Fifo, Socket, CharDevice, BlockDevice, Other };

struct FileStatus {
    FileKind kind = FileKind::Missing;
    uint64_t size = 0;
    bool noWriteBit = false;  // no write bit for anyone (Linux), the read-only attribute (Windows)
    int error = 0;            // why the kind is Missing: ENOENT, or what else stopped the look
};

// What stands at `path`: with `followLinks` the end of a link (a Windows reparse point), without
// it the link itself (FileKind::Link).
FileStatus StatusOf(const std::string& path, bool followLinks);
FileStatus StatusOf(const File& file);

// The same file under any of its names: device and inode, or volume and file index.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Opens an existing file for reading without waiting: a pipe without a writer does not hang it.
// Invalid, errno set, on failure.
File OpenForReading(const std::string& path);

// Opens an existing file for reading with writers shut out while it stays open (advisory locks
// on Linux, the share mode on Windows). A folder cannot be opened; a pipe or device opens but is
// not a disk file, and is closed again.
enum class ReadOpen { kOk, kCannotOpen, kNotDiskFile };
ReadOpen OpenSharedForReading(const std::string& path, File* out, uint64_t* size, FileIdentity* identity);

// Reads exactly `length` bytes at `position`; false on a short read or a closed file.
bool ReadAt(const File& file, uint64_t position, void* buffer, size_t length);
// Reads up to `length` bytes from the current position: the count, 0 at the end, -1 on error.
int64_t Read(const File& file, void* buffer, size_t length);
// Writes everything, at most `chunk` bytes per call: 0, or the error (errno is set to it too).
int WriteAll(const File& file, std::span<const uint8_t> bytes, size_t chunk = SIZE_MAX);
// Puts the file's data on the disk before a name is given to it.
int FlushToDisk(const File& file);

// Opens an existing file for writing into it as it is: pipes and devices, which have no content
// to replace.
File OpenForWritingInto(const std::string& path);

// Standard output, written and flushed; a console or pipe that cannot be flushed is no error.
int WriteToStandardOutput(std::span<const uint8_t> bytes);
int FlushStandardOutput();

// Last access and last write time as 100 ns ticks since 1601-01-01; 0 leaves that time alone.
// `readOnly`: the file was made read-only (CreateFreshFile) and stays so.
void SetFileTimes(const File& file, uint64_t lastAccessTicks, uint64_t lastWriteTicks, bool readOnly);

// The current folder, without a separator at its end; nullopt when it cannot be told.
std::optional<std::string> CurrentFolder();

// Removes a file's name. A read-only file goes as easily as another (its folder decides, as on
// Linux); a folder gives EISDIR. 0 or the error.
int RemoveFile(const std::string& path);
// Removes an empty folder: 0 or the error.
int RemoveFolder(const std::string& path);

// Whether the last part of `path` is a name Windows keeps for a device in every folder (CON,
// PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$; any case, any extension, trailing blanks):
// a file "saved" there goes to the device or nowhere. A path in the device namespace
// (\\.\NUL) names the device outright and is none of these. On Linux they are ordinary names:
// always false.
bool IsDeviceName(const std::string& path);

// True for the errors of a disk (or a quota) that is full.
bool IsNoSpaceError(int error);

// Room left for this user on the disk of `folder`, when it can be told.
std::optional<uint64_t> FreeSpace(const std::string& folder);

}  // namespace tessaly::platform
