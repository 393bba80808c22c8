/*
 * Has an empty body, so a call returns at once.
 */
#include "platform/font_configuration.h"

namespace tessaly::platform {

void LoadFontConfiguration() {}

}  // namespace tessaly::platform
