#include "platform/dynamic_library.h"

#include <windows.h>

#include <algorithm>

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

}  // namespace tessaly::platform
