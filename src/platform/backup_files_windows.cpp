#include "platform/backup_files.h"

#include <windows.h>

#include <cerrno>

#include "platform/windows_errors.h"

namespace tessaly::platform {

File CreateNewFile(const std::string& path) {
    File file(reinterpret_cast<std::intptr_t>(CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file.Valid()) LastErrno();
    return file;
}

int HardLink(const std::string& existing, const std::string& link) {
    return CreateHardLinkW(WidePath(link).c_str(), WidePath(existing).c_str(), nullptr) ? 0 : LastErrno();
}

// FAT and exFAT have no hard links, a network share may refuse them, NTFS allows 1023 per file:
// their errors map to no one errno value. Only a full disk is not answered by a copy.
bool LinkRefused(int error) { return !IsNoSpaceError(error); }

int ClaimFolderName(const std::string& from, const std::string& to) {
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastErrno();
}

int FlushFolder(const std::string&) { return 0; }

}  // namespace tessaly::platform
