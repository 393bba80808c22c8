#include "platform/standard_descriptors.h"

namespace tessaly::platform {

// Nothing to do: the C runtime keeps descriptors 0 to 2 for the standard handles even when a
// program starts without them (marked as a device with no handle), so no file opened later is
// given one of their numbers; and files here are handles, which never take a standard one's place.
void OpenClosedStandardDescriptors() {}

}  // namespace tessaly::platform
