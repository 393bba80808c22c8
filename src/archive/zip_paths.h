// Entry names and destination paths: byte names to UTF-16, UTF-16 paths to the file system's
// UTF-8, and the checks that keep every write inside its folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly::zip {

// Paths of this many UTF-16 units or more are refused rather than cut.
inline constexpr size_t kMaxPathUnits = 260;

// A stored name as UTF-16. With the UTF-8 flag (general purpose bit 11) the bytes are decoded as
// UTF-8; without it, or when they are not valid UTF-8, as code page 437, the code page ZIP
// archives use by default. ASCII converts unchanged either way. Stops at a NUL byte.
std::u16string NameToUtf16(const uint8_t* bytes, size_t length, bool utf8);

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF); false when invalid.
bool Utf8ToUtf16(const uint8_t* bytes, size_t length, std::u16string* out);

// UTF-16 to UTF-8 with both separators turned into '/'; false on an unpaired surrogate or a NUL.
bool ToFileSystemPath(std::u16string_view path, std::string* out);

bool IsSeparator(char16_t c);

// A path whose folders the reader may create beneath the base folder: not absolute, no drive
// letter, no ".." component.
bool IsContainedRelativePath(std::u16string_view path);

bool HasDotDotComponent(std::u16string_view path);
bool HasDriveLetter(std::u16string_view path);
// Rooted: a leading separator; on Windows also a drive letter and a separator ("C:\").
bool IsAbsolute(std::u16string_view path);

}  // namespace tessaly::zip
