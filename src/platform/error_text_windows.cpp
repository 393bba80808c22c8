#include "platform/error_text.h"

#include <cerrno>
#include <cstring>

namespace tessaly::platform {

constexpr const char* kDeviceNameText = "a device name on Windows, not a file name (\\\\.\\NAME names the device)";

std::string ErrorText(int error) {
    // The numbers the link, the saves and the staging meet that Windows' C library has no text
    // for (or an odd one), worded as on Linux.
    switch (error) {
    case ETIMEDOUT: return "Connection timed out";
    case EOVERFLOW: return "Value too large for defined data type";
    case ENOTSUP: return "Operation not supported";
    case ECONNRESET: return "Connection reset by peer";
    case EPROTO: return "Protocol error";
    case ENODATA: return "No data available";
    case ENOTCONN: return "Transport endpoint is not connected";
    case ECANCELED: return "Operation canceled";
    case ELOOP: return "Too many levels of symbolic links";
    case EBUSY: return "Device or resource busy";
    case kErrorDeviceName: return kDeviceNameText;
    default: return std::strerror(error);
    }
}

}  // namespace tessaly::platform
