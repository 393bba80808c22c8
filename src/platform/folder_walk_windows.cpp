#include "platform/folder_walk.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/wide_text.h"
#include "platform/windows_errors.h"

namespace tessaly::platform {

// There is no opening relative to a folder handle in the Win32 calls, so the walk goes by path
// and keeps every folder on the way open without delete sharing: none of them can be renamed,
// removed or replaced by a junction while the walk's result is in use.
struct Folder::State {
    std::wstring path;  // ends in '\'
    std::vector<File> held;
};

namespace {

std::atomic<BetweenCheckAndCreate> g_betweenCheckAndCreate{nullptr};

HANDLE H(const File& file) { return reinterpret_cast<HANDLE>(file.Native()); }
File Own(HANDLE handle) { return File(reinterpret_cast<std::intptr_t>(handle)); }

// A component that names a stream of a file ("name:stream") or holds a separator is no name.
bool IsPlainName(const std::wstring& name) {
    return !name.empty() && name.find_first_of(L":\\/") == std::wstring::npos;
}

// Opened for listing, not for attributes alone: only a handle with data access takes part in
// sharing, so only such a handle keeps others from renaming or removing the folder.
File OpenFolderHandle(const std::wstring& path, DWORD extraFlags) {
    return Own(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | extraFlags, nullptr));
}

// A real folder: no reparse point (symbolic link, junction or other), no file.
bool IsPlainFolder(const File& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(H(file)) == FILE_TYPE_DISK && GetFileInformationByHandle(H(file), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Opens one component of a walk without following a reparse point; refused when it is one.
File OpenComponent(const std::wstring& path) {
    File file = OpenFolderHandle(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file.Valid()) {
        LastErrno();
        return file;
    }
    if (!IsPlainFolder(file)) {
        errno = ENOTDIR;
        return File();
    }
    return file;
}

}  // namespace

Folder::Folder() = default;
Folder::Folder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

Folder OpenFolderBeneath(const std::string& trusted, std::string_view below, bool create) {
    auto state = std::make_unique<Folder::State>();
    state->path = WidePath(trusted);
    // The caller's folder as named, links in it followed.
    File top = OpenFolderHandle(state->path, 0);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!top.Valid() || !GetFileInformationByHandle(H(top), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Folder();
    }
    state->held.push_back(std::move(top));
    if (state->path.empty() || state->path.back() != L'\\') state->path.push_back(L'\\');
    size_t start = 0;
    while (start <= below.size()) {
        size_t end = below.find('/', start);
        if (end == std::string_view::npos) end = below.size();
        const std::string name(below.substr(start, end - start));
        start = end + 1;
        if (name.empty() || name == ".") continue;
        const std::wstring wide = Widen(name);
        if (name == ".." || !IsPlainName(wide)) return Folder();
        const std::wstring path = state->path + wide;
        File next = OpenComponent(path);
        if (!next.Valid() && errno == ENOENT && create) {
            if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return Folder();
            next = OpenComponent(path);
        }
        if (!next.Valid()) return Folder();
        state->held.push_back(std::move(next));
        state->path = path + L'\\';
    }
    return Folder(std::move(state));
}

void SetBetweenCheckAndCreate(BetweenCheckAndCreate hook) {
    g_betweenCheckAndCreate.store(hook, std::memory_order_relaxed);
}

File CreateFreshFile(const Folder& folder, const std::string& name, bool readOnly, const FileIdentity& keep) {
    const std::wstring wide = Widen(name);
    if (!IsPlainName(wide)) return File();
    const std::wstring path = folder.Get().path + wide;
    bool replacing = false;
    {
        // What stands at the name, the name itself and never what a reparse point leads to.
        const File existing = Own(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                              nullptr));
        if (existing.Valid()) {
            BY_HANDLE_FILE_INFORMATION info{};
            if (GetFileType(H(existing)) != FILE_TYPE_DISK || !GetFileInformationByHandle(H(existing), &info)) {
                return File();
            }
            const FileIdentity identity{info.dwVolumeSerialNumber,
                                        (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
            const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
            if ((info.dwFileAttributes & refused) != 0 || identity == keep) return File();
            replacing = true;
        } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            return File();
        }
    }
    // Removing the name leaves the data of another hard link to it alone.
    if (replacing && !DeleteFileW(path.c_str())) return File();
    if (const BetweenCheckAndCreate hook = g_betweenCheckAndCreate.load(std::memory_order_relaxed))
        hook(folder, name);
    // CREATE_NEW: whatever appeared at the name since it was checked is refused, not followed.
    const DWORD attributes = readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    File file = Own(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid()) LastErrno();
    return file;
}

bool PlantFile(const Folder& folder, const std::string& name, std::string_view bytes) {
    const std::wstring path = folder.Get().path + Widen(name);
    const File file = Own(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid() &&
           WriteAll(file, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) == 0;
}

}  // namespace tessaly::platform
