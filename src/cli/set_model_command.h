// `tessaly-cli set-model INDEX`: writes the splicer's model code (0 to 5), as the History
// page's "Set" does.
#pragma once

#include "cli/verb.h"

namespace tessaly::cli {

VerbEntry DefineSetModel(CLI::App& command);

}  // namespace tessaly::cli
