#include "dynamic_library.h"

#include <windows.h>

#include <algorithm>

#include "system_error_text.h"
#include "wide_text.h"

namespace tessaly::platform {

void* LoadLibraryFile(const std::string& file, std::string* error) {
    // LoadLibraryW wants '\\' in a path, and ours may come with '/'.
    std::wstring wide = Widen(file);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    // A missing drive or dependency is reported here, never in a dialog box.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE library = LoadLibraryW(wide.c_str());
    const DWORD code = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (library == nullptr && error != nullptr) *error = SystemErrorText(code);
    return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace tessaly::platform
