// `tessaly-cli flash FILE...`: firmware images or one package sent to the splicer, on the same
// procedures and the same dispatch as the window's Firmware page; `--dry-run` shows what would
// be sent without touching the USB library.
#pragma once

#include "cli/verb.h"

namespace tessaly::cli {

VerbEntry DefineFlash(CLI::App& command);

}  // namespace tessaly::cli
