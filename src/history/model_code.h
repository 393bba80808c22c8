// Writing the splicer's model code: command 1 with the setting number and the index of the
// model, sent once; the splicer does not reply.
#pragma once

#include "link/lib_usb.h"

namespace tessaly::history {

inline constexpr int kModelCodeCount = 6;  // indexes 0 to 5

// Sends the write under the link's exchange lock, so that it never lands inside another
// thread's exchange. Returns the bulk write's result: the 8 bytes written, 0 when the link is
// closed (nothing sent), or a negative error. An index outside 0 to 5 sends nothing (-EINVAL).
int WriteModelCode(CLibUSB& link, int index);

}  // namespace tessaly::history
