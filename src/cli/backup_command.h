// `tessaly-cli backup DIR`: the chosen splicer's history and every stored image into
// DIR/<serial>/<UTC date-time>/ with a MANIFEST, kept whole or not at all; `--all` every attached
// splicer at once, one thread each; `--keep N` the newest N backups of each; `--verify DIR`
// every backup there checked against its manifest. The procedure is src/backup's.
#pragma once

#include "cli/verb.h"

namespace tessaly::cli {

VerbEntry DefineBackup(CLI::App& command);

}  // namespace tessaly::cli
