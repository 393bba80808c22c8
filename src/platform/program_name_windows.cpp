/*
 * Builds the name once into a function-local static, so the pointer returned stays valid: the
 * module path, the part after its last slash or backslash, then a final ".exe" dropped in any
 * letter case.
 */
#include "platform/program_name.h"

#include <windows.h>

#include <string>

#include "platform/wide_text.h"

namespace tessaly::platform {

namespace {

std::string FromModuleFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A count equal to the buffer size means the path was cut short, so the buffer doubles and
        // the call repeats.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (name.size() > 4 && CompareStringOrdinal(name.c_str() + name.size() - 4, 4, L".exe", 4, TRUE) == CSTR_EQUAL)
        name.resize(name.size() - 4);
    return Narrow(name);
}

}  // namespace

const char* ProgramName() {
    static const std::string name = FromModuleFile();
    return name.c_str();
}

}  // namespace tessaly::platform
