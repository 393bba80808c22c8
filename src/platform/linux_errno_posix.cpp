#include "platform/linux_errno.h"

namespace tessaly::platform {

// Linux's own numbers; the other POSIX systems are not built for.
int ToLinuxErrno(int error) { return error; }
int FromLinuxErrno(int error) { return error; }

}  // namespace tessaly::platform
