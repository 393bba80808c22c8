// Folder links for the tests; the Windows headers stay in here, away from the code under test.
#include "folder_link.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace tessaly::test {

// A link to the folder `target` at `link`: a symbolic link on Linux, a junction on Windows
// (what mklink /J makes, and what any user may make). False when the system refuses.
bool MakeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link) {
#ifdef _WIN32
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    const HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        RemoveDirectoryW(link.c_str());
        return false;
    }
    // The mount point form of the reparse data: tag, lengths, then the NT path and the shown one.
    const std::wstring shown = std::filesystem::absolute(target).wstring();
    const std::wstring nt = L"\\??\\" + shown;
    const auto ntBytes = static_cast<WORD>(nt.size() * sizeof(wchar_t));
    const auto shownBytes = static_cast<WORD>(shown.size() * sizeof(wchar_t));
    std::vector<uint8_t> data(size_t{16} + ntBytes + shownBytes + 2 * sizeof(wchar_t));
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const WORD fields[6] = {static_cast<WORD>(data.size() - 8), 0, 0, ntBytes,
                            static_cast<WORD>(ntBytes + sizeof(wchar_t)), shownBytes};
    std::memcpy(data.data(), &tag, sizeof tag);
    std::memcpy(data.data() + 4, fields, sizeof fields);
    std::memcpy(data.data() + 16, nt.data(), ntBytes);
    std::memcpy(data.data() + 16 + ntBytes + sizeof(wchar_t), shown.data(), shownBytes);
    DWORD returned = 0;
    const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                                      nullptr, 0, &returned, nullptr) != FALSE;
    CloseHandle(handle);
    if (!made) RemoveDirectoryW(link.c_str());
    return made;
#else
    std::error_code ec;
    std::filesystem::create_directory_symlink(target, link, ec);
    return !ec;
#endif
}

}  // namespace tessaly::test
