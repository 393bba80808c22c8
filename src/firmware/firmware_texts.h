// Every text the firmware procedures show a user, in one place. The first five are the texts
// users of the splicer know and must not change; the rest say what those cannot.
#pragma once

#include <string>
#include <string_view>

#include "firmware/firmware_wire.h"

namespace tessaly {

inline constexpr const char* kTextComplete = "Complete.";
inline constexpr const char* kTextInvalidFile = "Error: Invalid file.";
inline constexpr const char* kTextTimeout = "Error: Communication timeout.";
inline constexpr const char* kTextAccessDenied = "Error: Access Denied.";
inline constexpr const char* kTextNotConnected = "Error: Device is not connected.";

// Message boxes of endings the texts above do not cover; "%s" is the file name.
inline std::string FileTooLargeText(std::string_view name) {
    return "Error: " + std::string(name) + " is too large for the splicer (at most " +
           std::to_string(kMaxFirmwareFileBytes) + " bytes). Nothing was sent.";
}
inline constexpr const char* kTextReadError = "Error: %s could not be read to its end.";
inline constexpr const char* kTextStopped = "Error: Upload stopped before it was complete.";
// Why the PC is kept awake, as the system's list of what holds off its sleep and shutdown shows it.
inline constexpr const char* kSleepHeldOffWhy = "Updating the splicer's firmware";
// Package staging: "%s" is the staging folder, the second "%s" why it cannot be used.
inline constexpr const char* kTextStagingUnsafe = "Error: Cannot use the folder %s: %s";
// A path that names a FIFO, socket, device or folder: "%s" the name, then what it is.
inline constexpr const char* kTextNotAFile = "Error: %s is %s, not a file. Nothing was sent.";
// The command line's word for a full disk (the page keeps "Error: Invalid file."): "%s" the
// staging folder, then the bytes the package needs.
inline constexpr const char* kTextNoSpace =
    "Error: Not enough space in %s for the package (%s bytes needed). Nothing was sent.";

// Why a package is invalid or a folder unusable, one line for the command line; "%s" is a
// member's name.
inline constexpr const char* kWhyTwice = "%s appears twice in the package.";
inline constexpr const char* kWhyControlCharacter = "a member's name holds a control character.";
inline constexpr const char* kWhySymbolicLink = "%s is a symbolic link.";
inline constexpr const char* kWhySpecialFile = "%s is a device, pipe or socket.";
inline constexpr const char* kWhyFirmwareFolder = "%s is a folder.";
inline constexpr const char* kWhyNotTopLevel = "%s is not at the package's top level.";
inline constexpr const char* kWhyDamaged = "%s is damaged: its size or crc-32 does not match.";
inline constexpr const char* kWhyUnwritable = "%s could not be written.";
inline constexpr const char* kWhyDirectory = "the package's directory cannot be read.";
inline constexpr const char* kWhyInTheWay = "%s in it is not a file; remove it.";
inline constexpr const char* kWhyPathTooLong = "its path is too long for the member %s.";
inline constexpr const char* kWhyLockName = "%s bears the name of the staging folder's lock file.";
// The first "%s" names the other run's process, when known; the second is the seconds waited.
inline constexpr const char* kWhyBusy = "another package run%s is using it; waited %s seconds.";
// "%s": the lock file's name, then the system's reason.
inline constexpr const char* kWhyLockUnusable = "its lock file %s cannot be used: %s";
inline constexpr const char* kWhyNoTemporaryFolder = "there is no temporary folder to put it in.";

// The text with its first "%s" replaced by `value`.
inline std::string FillIn(std::string_view text, std::string_view value) {
    const size_t at = text.find("%s");
    if (at == std::string_view::npos) return std::string(text);
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on std::string::replace here.
    std::string out;
    out.reserve(text.size() - 2 + value.size());
    out.append(text.substr(0, at)).append(value).append(text.substr(at + 2));
    return out;
}

}  // namespace tessaly
