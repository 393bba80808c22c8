/*
 * Returns glibc's program_invocation_short_name: argv[0] after its last slash.
 */
#include "platform/program_name.h"

#include <errno.h>

namespace tessaly::platform {

const char* ProgramName() { return program_invocation_short_name; }

}  // namespace tessaly::platform
