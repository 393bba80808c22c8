/*
 * Passes the number straight to the C library's strerror.
 */
#include "platform/error_text.h"

#include <cstring>

namespace tessaly::platform {

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace tessaly::platform
