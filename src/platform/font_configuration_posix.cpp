/*
 * Loads fontconfig's default configuration into the library's global state through FcInit.
 */
#include "platform/font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace tessaly::platform {

void LoadFontConfiguration() { FcInit(); }

}  // namespace tessaly::platform
