#include "platform/whole_file_steps.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/wide_text.h"
#include "platform/windows_errors.h"

namespace tessaly::platform {
namespace {

File Own(HANDLE handle) { return File(reinterpret_cast<std::intptr_t>(handle)); }

}  // namespace

int FollowLinks(const std::string& named, std::string* out) {
    const std::wstring wide = WidePath(named);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int error = LastErrno();
        if (error != ENOENT) return error;
        *out = named;
        return 0;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        *out = named;
        return 0;
    }
    // The system resolves the whole chain; a link whose target is missing cannot be opened
    // and is refused here, where Linux would create its target.
    const File end = Own(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!end.Valid()) return LastErrno();
    const auto handle = reinterpret_cast<HANDLE>(end.Native());
    const DWORD needed = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (needed == 0) return LastErrno();
    std::wstring path(needed, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(handle, path.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= needed) return LastErrno();
    path.resize(n);
    if (path.starts_with(L"\\\\?\\UNC\\")) {
        path = L"\\" + path.substr(7);
    } else if (path.starts_with(L"\\\\?\\")) {
        path = path.substr(4);
    }
    *out = Narrow(path);
    return 0;
}

bool MayReplace(const std::string& path) {
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return false;
    // Whether its access list lets us write: asked by opening it for writing, which changes nothing.
    const File file = Own(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    return file.Valid();
}

File CreateTemporaryIn(const std::string& folder, std::string* temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        const auto random = static_cast<uint32_t>(GetCurrentProcessId() * 2654435761u ^
                                                  static_cast<uint32_t>(now.QuadPart) ^ (counter++ << 20));
        char name[32];
        std::snprintf(name, sizeof name, ".tessaly-%08x", random);
        *temporary = folder + name;
        // Not given the hidden attribute: the file keeps its attributes when it takes the name.
        File file = Own(CreateFileW(WidePath(*temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Valid()) return file;
        if (LastErrno() != EEXIST) return file;
    }
    errno = EEXIST;
    return File();
}

int TakeOverAccess(const File&, const std::string&) {
    // The new file takes its folder's inherited access list, as the one it replaces did unless
    // someone changed it by hand; the read-only case never gets here.
    return 0;
}

int ReplaceName(const std::string& from, const std::string& to) {
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastErrno();
}

int ClaimName(const std::string& from, const std::string& to) {
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastErrno();
}

}  // namespace tessaly::platform
