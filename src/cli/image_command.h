// `tessaly-cli image [-o FILE] [--] N`: one splice image saved as a 24-bit BMP file.
#pragma once

#include "cli/verb.h"

namespace tessaly::cli {

VerbEntry DefineImage(CLI::App& command);

}  // namespace tessaly::cli
