/*
 * FormatMessageW allocates the system's wide text for the code. The text is narrowed to UTF-8 and
 * freed, then its trailing line end, spaces and full stops are cut off.
 */
#include "platform/system_error_text.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace tessaly::platform {

std::string SystemErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // When the system has no text for the code, the number stands in, as "error 12345".
    std::string out = n != 0 ? Narrow(std::wstring_view(text, n)) : "error " + std::to_string(code);
    LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

}  // namespace tessaly::platform
