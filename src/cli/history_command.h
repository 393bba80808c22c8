// `tessaly-cli history [-o FILE]`: the splicer's history export saved as a CSV file.
#pragma once

#include "cli/verb.h"

namespace tessaly::cli {

VerbEntry DefineHistory(CLI::App& command);

}  // namespace tessaly::cli
