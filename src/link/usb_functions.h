// The eleven libusb 0.1 functions the program uses, as a table of function pointers: what the
// link calls, what the library loader fills, what the trace wraps and what tests fill directly.
#pragma once

#include "platform/libusb0.h"

namespace tessaly {

struct UsbApi {
    void (*init)();
    int (*find_busses)();
    int (*find_devices)();
    struct usb_bus* (*get_busses)();
    usb_dev_handle* (*open)(struct usb_device* dev);
    int (*set_configuration)(usb_dev_handle* dev, int configuration);
    int (*claim_interface)(usb_dev_handle* dev, int interface);
    int (*release_interface)(usb_dev_handle* dev, int interface);
    int (*close)(usb_dev_handle* dev);
    int (*bulk_write)(usb_dev_handle* dev, int ep, const char* bytes, int size, int timeout);
    int (*bulk_read)(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout);
};

}  // namespace tessaly
