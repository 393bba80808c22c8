// Exit codes of tessaly-cli, one list for every verb, so that no two failures share a code and
// scripts can tell them apart. Each verb's --help lists the ones it uses, from the help texts in
// exit_code_help.cpp; the README lists them too.
#pragma once

namespace tessaly::cli {

// Shared by every verb.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 64;  // EX_USAGE: bad verb, option or argument
// history, image, images: stopped by SIGINT, SIGTERM, SIGHUP or SIGPIPE between two exchanges,
// nothing written (128 + SIGINT, what a shell reports for a program Ctrl-C ended; one code for
// every stop, since each is a clean one).
inline constexpr int kExitStopped = 130;

// 2-9: finding and identifying the splicer (info, watch, and every verb that needs a splicer).
inline constexpr int kExitNotFound = 2;       // no splicer on the bus
inline constexpr int kExitOpenFailed = 3;     // found, but could not be opened or claimed
inline constexpr int kExitNotIdentified = 4;  // opened, but did not identify itself
inline constexpr int kExitNoUsbLibrary = 5;   // the USB library could not be loaded
inline constexpr int kExitAmbiguous = 6;      // several splicers attached, none chosen: nothing sent

// 10-19: the history and image verbs (history, image, images, set-model).
inline constexpr int kExitAllocFailed = 10;     // "Alloc memory failed."
inline constexpr int kExitImageOutOfLimit = 11;  // "Image ID out of limit.": nothing sent
inline constexpr int kExitSendFailed = 12;      // "Send command failed.": no usable header reply
inline constexpr int kExitObjectNotFound = 13;  // export file or image not on the splicer
inline constexpr int kExitTooLarge = 14;        // announced length beyond the receive buffer
inline constexpr int kExitReceiveFailed = 15;   // "Receive data failed."
inline constexpr int kExitBadImage = 16;        // image size does not fit what arrived
inline constexpr int kExitCreateFailed = 17;    // "Create file failed.": no file under the name
inline constexpr int kExitWriteFailed = 18;     // the model code could not be written

// 20-29: the flash verb. Add codes here, in their range.

// flash: every ending but "Complete." has its own code.
inline constexpr int kExitFlashInvalidFile = 20;   // "Error: Invalid file.": no firmware name, or a bad package
inline constexpr int kExitFlashTimeout = 21;       // "Error: Communication timeout.": a file was given up
inline constexpr int kExitFlashAccessDenied = 22;  // "Error: Access Denied.": a file could not be opened
inline constexpr int kExitFlashNotConnected = 23;  // "Error: Device is not connected."
inline constexpr int kExitFlashTooLarge = 24;      // a file beyond 65,535 blocks; nothing was sent
inline constexpr int kExitFlashReadError = 25;     // a file could not be read to its end
inline constexpr int kExitFlashStopped = 26;       // interrupted (SIGINT, SIGTERM, SIGHUP, SIGPIPE)
inline constexpr int kExitFlashStagingUnsafe = 27; // the staging folder cannot be used
inline constexpr int kExitFlashNothing = 28;       // the package holds no members: nothing sent
inline constexpr int kExitFlashNoSpace = 29;       // the package does not fit the disk: nothing sent

// 30-39: flash --wait, after "Complete.": how the splicer's restart went. Add codes here.
inline constexpr int kExitFlashNotBack = 30;         // it did not leave and come back in time
inline constexpr int kExitFlashVersionUnchanged = 31; // it came back with the version it had

// 40-49: backup. With --all the splicers' own outcomes are named on stderr (and in --json);
// the code is theirs when all failed alike. Add codes here, in their range.
inline constexpr int kExitBackupSomeFailed = 40;      // --all: not every splicer's backup is complete
inline constexpr int kExitBackupTransferFailed = 41;  // the splicer left or a download failed: nothing kept
inline constexpr int kExitBackupWriteFailed = 42;     // the backup could not be written (a full disk): nothing kept
inline constexpr int kExitBackupBusy = 43;            // another backup of that splicer is running
inline constexpr int kExitBackupDamaged = 44;         // --verify: a file damaged, missing or unlisted
inline constexpr int kExitBackupNoneFound = 45;       // --verify: no backup in the folder

// 50-59: doctor. Add codes here.
inline constexpr int kExitDoctorFailed = 50;  // at least one check failed (each FAIL says its fix)

}  // namespace tessaly::cli
