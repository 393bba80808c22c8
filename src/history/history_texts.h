// Every text the history and image downloads show or write, named once: the status area's
// texts, the message boxes, the save dialogs' filters and default names, the setting they use.
#pragma once

#include <string>

#include "base/settings.h"

namespace tessaly::history {

// Status area.
inline constexpr const char* kTextWaiting = "Waiting...";
inline constexpr const char* kTextReceivingPrefix = "Receiving... ";  // then the percentage and '%'
inline constexpr const char* kTextExportNotFound = "Error: Export file not found, Please Check it on Machine.";
inline constexpr const char* kTextImageNotFound = "Error: Image not found, Please Check it on Machine.";

// Message boxes (caption kCaptionError, error icon, OK).
inline constexpr const char* kCaptionError = "Error";
inline constexpr const char* kTextAllocFailed = "Alloc memory failed.";
inline constexpr const char* kTextSendFailed = "Send command failed.";
inline constexpr const char* kTextReceiveFailed = "Receive data failed.";
inline constexpr const char* kTextCreateFailed = "Create file failed.";
inline constexpr const char* kTextImageOutOfLimit = "Image ID out of limit.";
// Two failures the texts above have no words for: an announced length the receive buffer cannot
// hold, and an image whose size does not match what arrived. Both name the numbers involved.
inline std::string TooLargeText(long long announced, long long capacity) {
    return "Data too large: the splicer announced " + std::to_string(announced) + " bytes, at most " +
           std::to_string(capacity) + " can be received.";
}
inline std::string BadImageText(unsigned width, unsigned height, long long received) {
    return "Image data invalid: " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels do not fit the " + std::to_string(received) + " bytes received.";
}
// An image object too short to hold its own width and height.
inline std::string ImageTooShortText(long long received) {
    return "Image data invalid: the splicer sent " + std::to_string(received) +
           (received == 1 ? " byte" : " bytes") + ", too few to hold the image's width and height.";
}

// Save dialogs: one filter each (what the dialog shows, and the names it matches), default
// names as strftime formats.
struct FileFilter {
    const char* label;
    const char* pattern;
};
inline constexpr FileFilter kCsvFilter{"Excel(*.csv)", "*.csv"};
inline constexpr FileFilter kBmpFilter{"Bitmap(*.bmp)", "*.bmp"};
inline constexpr const char* kCsvNameFormat = "FS_History_%y%m%d%H%M%S.csv";
inline constexpr const char* kBmpNameFormat = "%Y%m%d-%H%M%S.bmp";
inline constexpr const char* kCsvExtension = ".csv";
inline constexpr const char* kBmpExtension = ".bmp";

// Settings store (section kConfigSection): the folder of the last image saved, with a
// trailing '/'.
inline constexpr const char* kKeySaveImagePath = "PATH_SAVEIMG";

}  // namespace tessaly::history
