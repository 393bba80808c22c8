#include "platform/dynamic_library.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/system_error_text.h"
#include "platform/wide_text.h"

namespace tessaly::platform {

namespace {

// `flags` as LoadLibraryExW takes them (0: the usual search order).
void* Load(const std::string& file, DWORD flags, std::string* error) {
    // LoadLibraryExW wants '\\' in a path, and ours may come with '/'.
    std::wstring wide = Widen(file);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    // A missing drive or dependency is reported here, never in a dialog box.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE library = LoadLibraryExW(wide.c_str(), nullptr, flags);
    const DWORD code = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (library == nullptr && error != nullptr) *error = SystemErrorText(code);
    return reinterpret_cast<void*>(library);
}

}  // namespace

void* LoadLibraryFile(const std::string& file, std::string* error) { return Load(file, 0, error); }

// The driver package installs the library into the system folder; any other copy of that name
// (the current folder, the program's, PATH) is someone else's file and is never run.
void* LoadSystemLibrary(const std::string& name, std::string* error) {
    return Load(name, LOAD_LIBRARY_SEARCH_SYSTEM32, error);
}

bool IsLibraryLoaded(const std::string& name) { return GetModuleHandleW(Widen(name).c_str()) != nullptr; }

void* LibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string LibraryFile(const void* symbol) {
    HMODULE module = nullptr;
    if (symbol == nullptr ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(symbol), &module))
        return {};
    std::wstring name(32768, L'\0');
    const DWORD n = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0 || n >= name.size()) return {};
    name.resize(n);
    return Narrow(name);
}

std::string LibraryFileVersion(const std::string& file) {
    const std::wstring wide = Widen(file);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, data.data())) return {};
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwFileVersionLS)));
    return text;
}

}  // namespace tessaly::platform
