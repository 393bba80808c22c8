// CLibUSB: the one connection between the program and the splicer. It finds the splicer on the
// buses, opens and closes it, and carries the two transfer operations the protocol rests on.
//
// Three threads share one link (connection monitor, window, the job thread). Every exchange
// (a request and the reply that belongs to it) runs under the link's lock, a read transfer
// holds it from its header request to its last reply, and CloseDevice takes the same lock, so
// exchanges never interleave and a handle is never closed under one. The lock is recursive so
// that SendPacket and ReadReply, which lock on their own, can be grouped.
// The bus search has a lock of its own: the monitor's poll never waits behind a transfer.
#pragma once

#include "platform/libusb0.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "link/usb_api.h"

namespace tessaly {

// Why OpenDevice failed: the step, and the error it gave (a positive errno value, 0 when the
// library said nothing).
struct OpenError {
    enum class Step { None, Open, Configuration, Claim };
    Step step = Step::None;
    int error = 0;
    // One line for a user: the step, the system's text for the error, and a hint for the
    // common causes (permission, device in use).
    std::string Describe() const;
    // The step and the system's text for the error, without the hint.
    std::string Plain() const;
    // Whether the system refused access (a permission, not a fault).
    bool Denied() const;
};

// A splicer a bus search found. The record is valid until the next search.
struct FoundSplicer {
    struct usb_device* device = nullptr;
    int bus = 0;      // the bus's number, from its folder name ("001")
    int address = 0;  // the device number on that bus, which changes at every plug
    std::string port; // the port path ("1-2"), which does not; empty when unknown
};

// Which splicer a program means: the one with this serial number, the one at this port path,
// or (both empty) the first one found, as the window takes it.
struct SplicerChoice {
    std::string serial;
    std::string port;
    bool Any() const { return serial.empty() && port.empty(); }
    // "with serial number X", "at port 1-2", or both; empty for Any.
    std::string Describe() const;
};

// Fills in the port path of each (platform/usb_port.h); one read of the system's device list.
void LookUpPorts(std::vector<FoundSplicer>& found);

// The order in which a listing shows splicers: by bus, then by port path (each port's number
// in turn, so 1-2 before 1-10 and 1-2 before 1-2.1), then by device number; the library's own
// order is that of its search, which differs between libraries.
bool ListedBefore(const FoundSplicer& a, const FoundSplicer& b);

class CLibUSB {
public:
    explicit CLibUSB(const UsbApi& api);
    virtual ~CLibUSB();
    CLibUSB(const CLibUSB&) = delete;
    CLibUSB& operator=(const CLibUSB&) = delete;

    // usb_init, then usb_find_busses: the bus list is read only here.
    void Init();

    // The USB library's table this link calls: another link on the same library takes it.
    const UsbApi& Api() const { return m_api; }

    // The first device on the buses, in list order, with the splicer's vendor and product, or null.
    struct usb_device* FindDevice();

    // Every device on the buses with the splicer's vendor and product, in list order, from one
    // search; with `ports`, each one's port path is looked up as well (platform/usb_port.h).
    std::vector<FoundSplicer> FindSplicers(bool ports = false);

    // Opens the device, sets its first configuration and claims interface 0; on success the
    // handle becomes m_hDevice and is returned. A link that is already open is closed first.
    // `dev` must come from the latest FindDevice. On failure `error`, if given, says why.
    usb_dev_handle* OpenDevice(struct usb_device* dev, OpenError* error = nullptr);

    // Releases interface 0 and closes the handle; nothing on a closed link.
    void CloseDevice();

    bool IsOpen() const { return m_hDevice.load() != nullptr; }

    // Whether `dev` (from the latest FindDevice) is the device the open link was opened on. A
    // splicer unplugged and plugged again between two searches is listed anew, and the old
    // handle is dead.
    bool IsOpenOn(const struct usb_device* dev) const;

    // Frames a packet and writes it with one bulk write to the OUT endpoint (100 ms). Returns the
    // write's result; 0 (nothing written) on a closed link; a negative error for a payload that
    // does not fit the send buffer.
    int SendPacket(uint8_t command, const uint8_t* payload, int length);

    // One bulk read of at most `size` bytes from the IN endpoint. Returns the byte count or a
    // negative error (-ENODEV on a closed link). A time-out of 0 or less is refused (-EINVAL):
    // libusb takes 0 as "wait for ever", and no read may hold the link unbounded.
    int ReadReply(uint8_t* buffer, int size, int timeoutMs);

    // A bulk write of 0 bytes to the OUT endpoint (100 ms): the firmware upload's answer to a
    // bad acknowledgement. 0 on a closed link.
    int WriteZeroLengthPacket();

    // Holds the link for one whole exchange, or for several that belong together; take it
    // around a request and its reply.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> LockExchange() {
        return std::unique_lock<std::recursive_mutex>(m_exchangeLock);
    }

    // Null while the link is closed. Read without the lock only as a hint ("is a splicer
    // attached?"); exchanges test it again under the lock.
    std::atomic<usb_dev_handle*> m_hDevice{nullptr};

private:
    void CloseLocked();

    const UsbApi& m_api;
    std::recursive_mutex m_exchangeLock;
    // Device lists and the records in them: usb_find_devices may free a record OpenDevice reads.
    std::mutex m_busLock;
    std::array<uint8_t, kSendBufferSize> m_sendBuffer{};
    // Bus and device file names of the opened device ("001/007"); empty while closed. Its
    // own lock: written under the exchange lock, read by the monitor's poll.
    mutable std::mutex m_openedLock;
    std::string m_openedAt;
};

}  // namespace tessaly
