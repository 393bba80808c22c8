// CLibUSB: finding, opening and closing the splicer, and the raw transfers.
#include "link/lib_usb.h"

#include <cerrno>
#include <cstring>

#include "platform/error_text.h"
#include "platform/usb_access.h"
#include "platform/usb_port.h"
#include "base/log.h"
#include "link/packet.h"

namespace tessaly {

namespace {

// Where a device sits: libusb 0.1 names the bus and, within it, the device (its address, which
// a new plug changes).
std::string DevicePath(const struct usb_device* dev) {
    // A device whose bus pointer is null gets an empty bus part, so its path starts with "/"; bus
    // "001" and file "007" give "001/007".
    std::string path = dev->bus != nullptr ? dev->bus->dirname : "";
    return path + "/" + dev->filename;
}

// The number a bus folder's name ends in: "001" on Linux.
int BusNumber(const struct usb_bus* bus) {
    if (bus == nullptr) return 0;
    const std::string name = bus->dirname;
    // Only the trailing run of digits counts: "usb12" gives 12, and a name ending in a non-digit
    // gives 0. The cap stops the loop from growing the value once it reaches 100000.
    const size_t digits = name.find_last_not_of("0123456789") + 1;  // npos + 1 is 0
    int number = 0;
    for (size_t i = digits; i < name.size() && number < 100000; ++i) number = number * 10 + (name[i] - '0');
    return number;
}

// The numbers of a port path, bus first: "1-3.2" gives 1, 3, 2.
std::vector<int> PortNumbers(const std::string& port) {
    std::vector<int> numbers;
    int n = 0;
    bool digits = false;
    for (const char c : port) {
        if (c >= '0' && c <= '9') {
            // The value stops growing once it reaches 100000. Any non-digit, not only '-' or '.',
            // ends a number, and a run of several separators adds nothing.
            n = n < 100000 ? n * 10 + (c - '0') : n;
            digits = true;
        } else if (digits) {
            numbers.push_back(n);
            n = 0;
            digits = false;
        }
    }
    if (digits) numbers.push_back(n);
    return numbers;
}

}  // namespace

bool ListedBefore(const FoundSplicer& a, const FoundSplicer& b) {
    if (a.bus != b.bus) return a.bus < b.bus;
    const std::vector<int> pa = PortNumbers(a.port), pb = PortNumbers(b.port);
    // Vectors compare element by element, and a prefix sorts first. Two splicers whose ports are
    // both unknown (empty) compare equal here and fall through to the address.
    if (pa != pb) return pa < pb;
    return a.address < b.address;
}

std::string SplicerChoice::Describe() const {
    std::string what;
    if (!serial.empty()) what = "with serial number " + serial;
    // With both set this gives "with serial number X at port 1-2".
    if (!port.empty()) what += (what.empty() ? "" : " ") + std::string("at port ") + port;
    return what;
}

CLibUSB::CLibUSB(const UsbApi& api) : m_api(api) {}

bool CLibUSB::IsOpenOn(const struct usb_device* dev) const {
    if (dev == nullptr || !IsOpen()) return false;
    // The path has its own lock because OpenDevice and CloseLocked rewrite it from other threads.
    // A replug gives the device a new file name, so the stored path no longer matches.
    std::lock_guard opened(m_openedLock);
    return m_openedAt == DevicePath(dev);
}

CLibUSB::~CLibUSB() { CloseDevice(); }

void CLibUSB::Init() {
    // Under the search lock: the window runs this on its monitor's thread, and no search may read
    // the bus list while it is being built.
    std::lock_guard busLock(m_busLock);
    m_api.init();
    m_api.find_busses();
}

struct usb_device* CLibUSB::FindDevice() {
    // Transfers use only the handle, never the lists, so a search need not wait for them.
    std::lock_guard busLock(m_busLock);
    // find_devices rescans and may free the records of the previous scan, so the returned pointer
    // is usable only until the next search.
    m_api.find_devices();
    for (struct usb_bus* bus = m_api.get_busses(); bus != nullptr; bus = bus->next) {
        for (struct usb_device* dev = bus->devices; dev != nullptr; dev = dev->next) {
            if (dev->descriptor.idVendor == kSplicerVendor &&
                dev->descriptor.idProduct == kSplicerProduct) {
                return dev;
            }
        }
    }
    return nullptr;
}

std::vector<FoundSplicer> CLibUSB::FindSplicers(bool ports) {
    std::vector<FoundSplicer> found;
    {
        std::lock_guard busLock(m_busLock);
        m_api.find_devices();
        for (struct usb_bus* bus = m_api.get_busses(); bus != nullptr; bus = bus->next) {
            for (struct usb_device* dev = bus->devices; dev != nullptr; dev = dev->next) {
                if (dev->descriptor.idVendor == kSplicerVendor && dev->descriptor.idProduct == kSplicerProduct)
                    found.push_back({dev, BusNumber(bus), dev->devnum, {}});
            }
        }
    }
    // The port lookup reads the system's device list, not libusb's, so it runs after the search
    // lock is released.
    if (ports) LookUpPorts(found);
    return found;
}

void LookUpPorts(std::vector<FoundSplicer>& found) {
    if (found.empty()) return;
    const std::vector<platform::UsbPort> known = platform::UsbPorts();
    for (FoundSplicer& f : found) {
        for (const platform::UsbPort& p : known)
            if (p.bus == f.bus && p.device == f.address) f.port = p.path;
    }
}

usb_dev_handle* CLibUSB::OpenDevice(struct usb_device* dev, OpenError* error) {
    OpenError failure;
    usb_dev_handle* handle = nullptr;
    if (dev == nullptr) {
        failure = {OpenError::Step::Open, ENODEV};
    } else {
        // The search lock comes first, then the exchange lock. A search cannot free the record
        // while it is opened, and no exchange runs while the old handle is closed and the new one
        // set up.
        std::lock_guard busLock(m_busLock);
        auto lock = LockExchange();
        CloseLocked();
        // errno is cleared so that a library failing without setting it reports 0, which Plain
        // shows as the step alone.
        errno = 0;
        handle = m_api.open(dev);
        if (handle == nullptr) {
            failure = {OpenError::Step::Open, errno};
        } else if (dev->config == nullptr) {  // no configuration: cannot be the splicer
            failure = {OpenError::Step::Configuration, ENODEV};
        } else if (const int r = m_api.set_configuration(handle, dev->config[0].bConfigurationValue); r < 0) {
            failure = {OpenError::Step::Configuration, -r};
        } else if (const int c = m_api.claim_interface(handle, kInterface); c < 0) {
            failure = {OpenError::Step::Claim, -c};
        } else {
            {
                // The path is recorded before the handle is published, so IsOpenOn, which tests
                // the handle first, finds it set.
                std::lock_guard opened(m_openedLock);
                m_openedAt = DevicePath(dev);
            }
            m_hDevice.store(handle);
            Log(LogLevel::Info, "link: opened the splicer at %s", DevicePath(dev).c_str());
            return handle;
        }
        // This line runs on every failure after usb_open succeeded, so a failed configuration or
        // claim leaves no handle open.
        if (handle != nullptr) m_api.close(handle);
    }
    Log(LogLevel::Warning, "link: %s", failure.Describe().c_str());
    // error is written only on failure; on success it keeps whatever the caller had in it.
    if (error) *error = failure;
    return nullptr;
}

std::string OpenError::Plain() const {
    std::string what;
    switch (step) {
    case Step::None: return "no error";
    case Step::Open: what = "cannot open the USB device"; break;
    case Step::Configuration: what = "cannot set the USB device's configuration"; break;
    case Step::Claim: what = "cannot claim interface 0 of the USB device"; break;
    }
    // Zero means the library gave no reason, so only the step text is returned, for example
    // "cannot open the USB device".
    if (error == 0) return what;
    return what + ": " + platform::ErrorText(error);
}

bool OpenError::Denied() const { return error == EACCES || error == EPERM; }

std::string OpenError::Describe() const {
    std::string what = Plain();
    // A hint is added only for a known cause. A step of None or an error of 0 returns the plain
    // text unchanged.
    if (step == Step::None || error == 0) return what;
    if (Denied()) {
        // What grants access (the package's udev rule on Linux); name it so the user knows what
        // to check. Windows names nothing: the driver decides there.
        if (const std::string hint = platform::UsbAccessHint(); !hint.empty()) what += " (" + hint + ")";
    } else if (error == EBUSY) {
        what += " (is another program using the splicer?)";
    }
    return what;
}

void CLibUSB::CloseDevice() {
    auto lock = LockExchange();
    CloseLocked();
}

void CLibUSB::CloseLocked() {
    // The atomic exchange hands the handle out once. A second close, or the destructor after
    // CloseDevice, finds null and does nothing. Callers hold the exchange lock.
    usb_dev_handle* handle = m_hDevice.exchange(nullptr);
    if (handle == nullptr) return;
    {
        std::lock_guard opened(m_openedLock);
        m_openedAt.clear();
    }
    // The interface is released before the handle is closed; neither result is checked.
    m_api.release_interface(handle, kInterface);
    m_api.close(handle);
    Log(LogLevel::Info, "link: closed");
}

int CLibUSB::SendPacket(uint8_t command, const uint8_t* payload, int length) {
    auto lock = LockExchange();
    usb_dev_handle* handle = m_hDevice.load();
    if (handle == nullptr) return 0;
    // The send buffer is shared by every send and is guarded by the exchange lock taken above.
    const int size = FramePacket(command, payload, length, m_sendBuffer.data(), kSendBufferSize);
    // A payload that FramePacket refuses is turned into -EINVAL before anything is written.
    if (size < 0) return -EINVAL;
    return m_api.bulk_write(handle, kEndpointOut, reinterpret_cast<const char*>(m_sendBuffer.data()),
                            size, kWriteTimeoutMs);
}

int CLibUSB::ReadReply(uint8_t* buffer, int size, int timeoutMs) {
    if (buffer == nullptr || size <= 0 || timeoutMs <= 0) return -EINVAL;
    auto lock = LockExchange();
    usb_dev_handle* handle = m_hDevice.load();
    if (handle == nullptr) return -ENODEV;
    const int n = m_api.bulk_read(handle, kEndpointIn, reinterpret_cast<char*>(buffer), size, timeoutMs);
    // Callers index the buffer with the count; never let a misbehaving library push it past.
    return n > size ? -EOVERFLOW : n;
}

int CLibUSB::WriteZeroLengthPacket() {
    auto lock = LockExchange();
    usb_dev_handle* handle = m_hDevice.load();
    if (handle == nullptr) return 0;
    // The send buffer serves only as a pointer; with a size of 0, none of its bytes are sent.
    return m_api.bulk_write(handle, kEndpointOut, reinterpret_cast<const char*>(m_sendBuffer.data()),
                            0, kWriteTimeoutMs);
}

}  // namespace tessaly
