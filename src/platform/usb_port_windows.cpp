// Windows names no USB port paths that libusb-win32's device records could be matched with.
#include "platform/usb_port.h"

namespace tessaly::platform {

bool UsbPortPathsKnown() { return false; }

std::vector<UsbPort> UsbPorts() { return {}; }

}  // namespace tessaly::platform
