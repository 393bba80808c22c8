// Every text the firmware procedures show a user, in one place. The first five are the
// splicer tool's own wording and must not change; the rest say what the others cannot.
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

inline constexpr const char* kTextComplete = "Complete.";
inline constexpr const char* kTextInvalidFile = "Error: Invalid file.";
inline constexpr const char* kTextTimeout = "Error: Communication timeout.";
inline constexpr const char* kTextAccessDenied = "Error: Access Denied.";
inline constexpr const char* kTextNotConnected = "Error: Device is not connected.";

// Message boxes of endings the texts above do not cover; "%s" is the file name.
inline constexpr const char* kTextFileTooLarge =
    "Error: %s is too large for the splicer (at most 33029640 bytes). Nothing was sent.";
inline constexpr const char* kTextReadError = "Error: %s could not be read to its end.";
inline constexpr const char* kTextStopped = "Error: Upload stopped before it was complete.";
// Package staging: "%s" is the staging folder, the second "%s" why it cannot be used.
inline constexpr const char* kTextStagingUnsafe = "Error: Cannot use the folder %s: %s";

// The text with its first "%s" replaced by `value`.
inline std::string FillIn(std::string_view text, std::string_view value) {
    std::string out(text);
    if (const size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

}  // namespace tessaly
