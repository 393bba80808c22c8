// `tessaly-cli images FIRST-LAST [-d DIR]`: a range of splice images saved into a folder, the
// backup of a splicer's pictures; images the splicer does not hold are skipped and named.
#pragma once

#include "cli/verb.h"

namespace tessaly::cli {

VerbEntry DefineImages(CLI::App& command);

}  // namespace tessaly::cli
