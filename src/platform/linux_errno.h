// Error numbers as Linux gives them. A usbmon capture carries a transfer's status as Linux's
// -errno whichever system wrote it, so that every capture reads the same everywhere; Windows'
// C library numbers most errors above 34 differently (ETIMEDOUT is 138 there, 110 on Linux).
#pragma once

namespace tessaly::platform {

// A positive errno value of this system as Linux numbers it, and back. A number with no
// counterpart is passed through unchanged.
int ToLinuxErrno(int error);
int FromLinuxErrno(int error);

}  // namespace tessaly::platform
