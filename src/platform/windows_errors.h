// Windows errors as the errno values the rest of the tree checks. Only *_windows.cpp files
// include this.
#pragma once

#include <windows.h>

#include <string>

namespace tessaly::platform {

int ErrnoOf(DWORD error);
// GetLastError's value as an errno value, stored in errno too.
int LastErrno();
// A UTF-8 path for the wide calls, its separators all '\'.
std::wstring WidePath(const std::string& utf8);

}  // namespace tessaly::platform
