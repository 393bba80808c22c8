// The libusb 0.1 records as Windows' libusb0.dll lays them out: every record packed to one
// byte (pointers unaligned included), 512-byte names, and a 32-bit `unsigned long`. Only what
// the link and the virtual splicer use is declared; the offsets they rely on are checked below,
// so a change here that would misread a real libusb0.dll fails the build.
#pragma once
// Stands for the library's own header, as <usb.h> does on Linux: usb_device is both a record
// and a function there, which our warnings would otherwise refuse.
#pragma GCC system_header

#include <cstddef>

// <windows.h> with its COM part defines `interface` as a keyword-like macro; the record below
// has a member of that name, as libusb0.dll's own header does, which undefines it the same way.
#ifdef interface
#undef interface
#endif

#define LIBUSB_PATH_MAX 512

#define USB_CLASS_VENDOR_SPEC 0xff

#define USB_DT_DEVICE 0x01
#define USB_DT_CONFIG 0x02
#define USB_DT_STRING 0x03
#define USB_DT_INTERFACE 0x04
#define USB_DT_ENDPOINT 0x05

#define USB_ENDPOINT_TYPE_CONTROL 0
#define USB_ENDPOINT_TYPE_ISOCHRONOUS 1
#define USB_ENDPOINT_TYPE_BULK 2
#define USB_ENDPOINT_TYPE_INTERRUPT 3

#define USB_ENDPOINT_IN 0x80
#define USB_ENDPOINT_OUT 0x00

#pragma pack(push, 1)

struct usb_endpoint_descriptor {
    unsigned char bLength;
    unsigned char bDescriptorType;
    unsigned char bEndpointAddress;
    unsigned char bmAttributes;
    unsigned short wMaxPacketSize;
    unsigned char bInterval;
    unsigned char bRefresh;
    unsigned char bSynchAddress;
    unsigned char* extra;
    int extralen;
};

struct usb_interface_descriptor {
    unsigned char bLength;
    unsigned char bDescriptorType;
    unsigned char bInterfaceNumber;
    unsigned char bAlternateSetting;
    unsigned char bNumEndpoints;
    unsigned char bInterfaceClass;
    unsigned char bInterfaceSubClass;
    unsigned char bInterfaceProtocol;
    unsigned char iInterface;
    struct usb_endpoint_descriptor* endpoint;
    unsigned char* extra;
    int extralen;
};

struct usb_interface {
    struct usb_interface_descriptor* altsetting;
    int num_altsetting;
};

struct usb_config_descriptor {
    unsigned char bLength;
    unsigned char bDescriptorType;
    unsigned short wTotalLength;
    unsigned char bNumInterfaces;
    unsigned char bConfigurationValue;
    unsigned char iConfiguration;
    unsigned char bmAttributes;
    unsigned char MaxPower;
    struct usb_interface* interface;
    unsigned char* extra;
    int extralen;
};

struct usb_device_descriptor {
    unsigned char bLength;
    unsigned char bDescriptorType;
    unsigned short bcdUSB;
    unsigned char bDeviceClass;
    unsigned char bDeviceSubClass;
    unsigned char bDeviceProtocol;
    unsigned char bMaxPacketSize0;
    unsigned short idVendor;
    unsigned short idProduct;
    unsigned short bcdDevice;
    unsigned char iManufacturer;
    unsigned char iProduct;
    unsigned char iSerialNumber;
    unsigned char bNumConfigurations;
};

struct usb_device {
    struct usb_device *next, *prev;
    char filename[LIBUSB_PATH_MAX];
    struct usb_bus* bus;
    struct usb_device_descriptor descriptor;
    struct usb_config_descriptor* config;
    void* dev;
    unsigned char devnum;
    unsigned char num_children;
    struct usb_device** children;
};

struct usb_bus {
    struct usb_bus *next, *prev;
    char dirname[LIBUSB_PATH_MAX];
    struct usb_device* devices;
    unsigned long location;
    struct usb_device* root_dev;
};

#pragma pack(pop)

static_assert(sizeof(void*) == 8, "the layout below is the 64-bit one");
static_assert(sizeof(unsigned long) == 4);

static_assert(sizeof(usb_device_descriptor) == 18);
static_assert(offsetof(usb_device_descriptor, idVendor) == 8);
static_assert(offsetof(usb_device_descriptor, idProduct) == 10);

static_assert(offsetof(usb_config_descriptor, bConfigurationValue) == 5);
static_assert(offsetof(usb_config_descriptor, interface) == 9);
static_assert(sizeof(usb_config_descriptor) == 29);
static_assert(sizeof(usb_interface) == 12);
static_assert(offsetof(usb_interface_descriptor, endpoint) == 9);
static_assert(sizeof(usb_interface_descriptor) == 29);
static_assert(offsetof(usb_endpoint_descriptor, wMaxPacketSize) == 4);
static_assert(sizeof(usb_endpoint_descriptor) == 21);

static_assert(offsetof(struct usb_device, next) == 0);
static_assert(offsetof(struct usb_device, filename) == 16);
static_assert(offsetof(struct usb_device, bus) == 528);
static_assert(offsetof(struct usb_device, descriptor) == 536);
static_assert(offsetof(struct usb_device, config) == 554);
static_assert(offsetof(struct usb_device, devnum) == 570);
static_assert(sizeof(struct usb_device) == 580);

static_assert(offsetof(usb_bus, next) == 0);
static_assert(offsetof(usb_bus, dirname) == 16);
static_assert(offsetof(usb_bus, devices) == 528);
static_assert(offsetof(usb_bus, location) == 536);
static_assert(sizeof(usb_bus) == 548);

struct usb_dev_handle;
typedef struct usb_dev_handle usb_dev_handle;

// The functions the link binds and the virtual splicer exports. libusb0.dll's own header has
// `char*` for the bytes of a write; the call is the same.
extern "C" {
void usb_init(void);
void usb_set_debug(int level);
int usb_find_busses(void);
int usb_find_devices(void);
struct usb_bus* usb_get_busses(void);
usb_dev_handle* usb_open(struct usb_device* dev);
int usb_close(usb_dev_handle* dev);
int usb_set_configuration(usb_dev_handle* dev, int configuration);
int usb_claim_interface(usb_dev_handle* dev, int interface);
int usb_release_interface(usb_dev_handle* dev, int interface);
int usb_bulk_write(usb_dev_handle* dev, int ep, const char* bytes, int size, int timeout);
int usb_bulk_read(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout);
struct usb_device* usb_device(usb_dev_handle* dev);
char* usb_strerror(void);
}
