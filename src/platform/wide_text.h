// UTF-8 <-> UTF-16 for the Windows side: our strings are UTF-8 everywhere, the wide Windows
// calls take UTF-16. Only *_windows.cpp files (and Windows-only tests) include this.
#pragma once

#include <string>
#include <string_view>

namespace tessaly::platform {

// Ill-formed input is converted with U+FFFD in place of the bad sequence, never cut short, so a
// name that cannot be converted still fails visibly at the file call.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace tessaly::platform
