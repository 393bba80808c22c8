#include "dynamic_library.h"

#include <windows.h>

#include <algorithm>

#include "wide_text.h"

namespace tessaly::platform {

namespace {

std::string SystemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n != 0 ? Narrow(std::wstring_view(text, n)) : "error " + std::to_string(code);
    LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

}  // namespace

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
    if (library == nullptr && error != nullptr) *error = SystemText(code);
    return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace tessaly::platform
