// The recording table and its capture file.
#include "link/usb_trace.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux_errno.h"
#include "base/log.h"
#include "platform/private_file.h"
#include "platform/program_name.h"
#include "link/protocol.h"

namespace tessaly {
namespace {

// The usbmon header of link type 220, in the host's byte order as the kernel writes it.
struct UsbmonHeader {
    uint64_t id;         // URB id: the same for a submission and its completion
    uint8_t type;        // 'S' submission, 'C' completion
    uint8_t xferType;    // 2 control, 3 bulk
    uint8_t endpoint;    // number, 0x80 for IN
    uint8_t device;
    uint16_t bus;
    char flagSetup;      // 0: setup bytes valid; '-': none
    char flagData;       // 0: data follows; '<' or '>': none
    int64_t tsSec;
    int32_t tsUsec;
    int32_t status;
    uint32_t length;     // bytes asked for (submission) or transferred (completion)
    uint32_t lenCap;     // bytes of data that follow the header
    uint8_t setup[8];
    int32_t interval;
    int32_t startFrame;
    uint32_t xferFlags;
    uint32_t ndesc;
};
static_assert(sizeof(UsbmonHeader) == 64, "usbmon's memory-mapped header is 64 bytes");

// Classic pcap, in the host's byte order (the magic number tells a reader which): the file
// header, then a 16-byte header before each record (32-bit seconds and microseconds, captured
// and original length).
struct PcapFileHeader {
    uint32_t magic = 0xA1B2C3D4;
    uint16_t versionMajor = 2;
    uint16_t versionMinor = 4;
    int32_t thisZone = 0;
    uint32_t sigFigs = 0;
    uint32_t snapLength;
    uint32_t linkType = 220;  // Linux usbmon, 64-byte memory-mapped header
};
static_assert(sizeof(PcapFileHeader) == 24);
struct PcapRecordHeader {
    uint32_t tsSec;
    uint32_t tsUsec;
    uint32_t capturedLength;
    uint32_t length;
};
static_assert(sizeof(PcapRecordHeader) == 16);

constexpr uint8_t kXferControl = 2;
constexpr uint8_t kXferBulk = 3;
constexpr uint8_t kControlIn = 0x80;
constexpr uint32_t kUrbDirIn = 0x200;  // the kernel's URB_DIR_IN, in the copy of the URB's flags
constexpr uint32_t kSnapLength = 64 + 65536;
constexpr uint8_t kRequestSetConfiguration = 0x09;

struct Address {
    uint16_t bus = 0;
    uint8_t device = 0;
};

Address DeviceAddress(const struct usb_device* dev) {
    Address a;
    if (dev == nullptr) return a;
    if (dev->bus != nullptr) a.bus = static_cast<uint16_t>(std::atoi(dev->bus->dirname));
    a.device = dev->devnum != 0 ? dev->devnum : static_cast<uint8_t>(std::atoi(dev->filename));
    return a;
}

struct Stamp {
    int64_t sec;
    int32_t usec;
};

Stamp Now() {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return {micros / 1000000, static_cast<int32_t>(micros % 1000000)};
}

class Recorder;
Recorder& Rec();

class Recorder {
public:
    bool Start(const UsbApi& inner, const std::string& path, std::string* error) {
        std::lock_guard lock(m_lock);
        CloseLocked();
        m_inner.store(&inner);
        m_file = platform::CreatePrivateFile(path, m_inputs, error);
        if (m_file == nullptr) return false;
        m_path = path;
        m_written = 0;
        PcapFileHeader header;
        header.snapLength = kSnapLength;
        if (!m_file->Write(&header, sizeof header, error)) {
            CloseLocked();
            return false;
        }
        m_written = sizeof header;
        // A run that ends right after an exchange, with no call after it, still has it recorded.
        static const bool atExit = std::atexit([] { Rec().WriteWaiting(); }) == 0;
        (void)atExit;
        if (!m_flusher.joinable()) {
            m_quit = false;
            m_flusher = std::thread([this] { FlushWhatWaits(); });
        }
        return true;
    }

    void SetInputs(std::vector<std::string> inputs) {
        std::lock_guard lock(m_lock);
        m_inputs = std::move(inputs);
    }

    void Stop() {
        {
            std::lock_guard lock(m_lock);
            WriteWaiting();
            CloseLocked();
            m_quit = true;
        }
        m_tick.notify_all();
        if (m_flusher.joinable()) m_flusher.join();
    }

    // Called before anything that may block: records that wait for company go to the file first,
    // so a run killed in that call still has them.
    void WriteWaiting() {
        std::lock_guard lock(m_lock);
        if (m_file != nullptr && !m_record.empty()) WriteRecords();
    }

    const UsbApi& Inner() const { return *m_inner.load(); }

    void Opened(usb_dev_handle* handle, const struct usb_device* dev) {
        std::lock_guard lock(m_lock);
        if (handle != nullptr) m_addresses[handle] = DeviceAddress(dev);
    }
    void Closed(usb_dev_handle* handle) {
        std::lock_guard lock(m_lock);
        m_addresses.erase(handle);
    }
    Address AddressOf(usb_dev_handle* handle) {
        std::lock_guard lock(m_lock);
        auto it = m_addresses.find(handle);
        return it != m_addresses.end() ? it->second : Address{};
    }

    // A call that puts nothing on the wire: one completion carrying its name.
    void Event(Address at, const std::string& text, int status) {
        UsbmonHeader h = Header('C', kXferControl, kControlIn, at, NextUrb(), Now());
        h.status = status;
        h.length = h.lenCap = static_cast<uint32_t>(text.size());
        h.flagSetup = '-';
        h.flagData = 0;
        Write(h, reinterpret_cast<const uint8_t*>(text.data()));
    }

    void SetConfiguration(Address at, int configuration, Stamp begun, int result) {
        const uint64_t urb = NextUrb();
        UsbmonHeader s = Header('S', kXferControl, 0x00, at, urb, begun);
        s.flagSetup = 0;
        s.flagData = '>';
        s.status = -EINPROGRESS;
        const uint8_t setup[8] = {0x00, kRequestSetConfiguration, static_cast<uint8_t>(configuration),
                                  static_cast<uint8_t>(configuration >> 8), 0, 0, 0, 0};
        std::memcpy(s.setup, setup, sizeof setup);
        Write(s, nullptr, false);
        UsbmonHeader c = Header('C', kXferControl, 0x00, at, urb, Now());
        c.flagSetup = '-';
        c.flagData = '>';
        c.status = result < 0 ? result : 0;
        Write(c, nullptr);
    }

    // `flush` false: the completion follows at once and flushes both (one system call).
    uint64_t Submit(Address at, int endpoint, const uint8_t* bytes, int size, int timeoutMs, Stamp when,
                    bool flush) {
        const uint64_t urb = NextUrb();
        const bool in = (endpoint & 0x80) != 0;
        UsbmonHeader s = Header('S', kXferBulk, static_cast<uint8_t>(endpoint), at, urb, when);
        s.status = -EINPROGRESS;
        s.length = static_cast<uint32_t>(size > 0 ? size : 0);
        s.lenCap = in || bytes == nullptr ? 0 : s.length;
        s.flagData = s.lenCap > 0 ? 0 : (in ? '<' : '>');
        s.interval = timeoutMs;
        s.xferFlags = in ? kUrbDirIn : 0;
        Write(s, bytes, flush);
        return urb;
    }

    // `flush` false: the record waits for the next records written, or for the flusher.
    void Complete(Address at, int endpoint, uint64_t urb, const uint8_t* bytes, int result, bool flush) {
        const bool in = (endpoint & 0x80) != 0;
        UsbmonHeader c = Header('C', kXferBulk, static_cast<uint8_t>(endpoint), at, urb, Now());
        c.status = result < 0 ? result : 0;
        c.length = static_cast<uint32_t>(result > 0 ? result : 0);
        c.lenCap = in && bytes != nullptr ? c.length : 0;
        c.flagData = c.lenCap > 0 ? 0 : (in ? '<' : '>');
        c.xferFlags = in ? kUrbDirIn : 0;
        Write(c, bytes, flush);
    }

private:
    static UsbmonHeader Header(char type, uint8_t xferType, uint8_t endpoint, Address at, uint64_t urb,
                               Stamp when) {
        UsbmonHeader h{};
        h.id = urb;
        h.type = static_cast<uint8_t>(type);
        h.xferType = xferType;
        h.endpoint = endpoint;
        h.device = at.device;
        h.bus = at.bus;
        h.flagSetup = '-';
        h.tsSec = when.sec;
        h.tsUsec = when.usec;
        return h;
    }

    uint64_t NextUrb() {
        std::lock_guard lock(m_lock);
        return ++m_urb;
    }

    // `flush` false: the record waits for the next one, which follows at once, and both go in
    // one system call. Otherwise what is waiting goes to the file now, with one write(2): a
    // killed process keeps it, as nothing of it stays in a buffer of ours.
    void Write(const UsbmonHeader& h, const uint8_t* data, bool flush = true) {
        std::lock_guard lock(m_lock);
        if (m_file == nullptr) return;
        const size_t size = sizeof h + (data != nullptr ? h.lenCap : 0);
        PcapRecordHeader ph;
        // The format's seconds are 32 bits wide.
        ph.tsSec = static_cast<uint32_t>(h.tsSec);
        ph.tsUsec = static_cast<uint32_t>(h.tsUsec);
        ph.capturedLength = ph.length = static_cast<uint32_t>(size);
        UsbmonHeader onDisk = h;
        // usbmon's statuses are Linux's error numbers, whichever system records.
        if (onDisk.status < 0) onDisk.status = -platform::ToLinuxErrno(-onDisk.status);
        const size_t at = m_record.size();
        m_record.resize(at + sizeof ph + size);
        std::memcpy(m_record.data() + at, &ph, sizeof ph);
        std::memcpy(m_record.data() + at + sizeof ph, &onDisk, sizeof onDisk);
        if (size > sizeof h) std::memcpy(m_record.data() + at + sizeof ph + sizeof h, data, size - sizeof h);
        if (at == 0) m_waitingSince = std::chrono::steady_clock::now();
        if (flush) WriteRecords();
    }

    // Records that wait longer than kLongestWait (a program busy or idle after a reply, with no
    // call to write them) go to the file from here, so a run killed then still has them.
    void FlushWhatWaits() {
        std::unique_lock lock(m_lock);
        while (!m_quit) {
            m_tick.wait_for(lock, kLongestWait);
            if (m_file != nullptr && !m_record.empty() &&
                std::chrono::steady_clock::now() - m_waitingSince >= kLongestWait) {
                WriteRecords();
            }
        }
    }

    void WriteRecords() {
        std::string why;
        if (!m_file->Write(m_record.data(), m_record.size(), &why)) {
            // A full disk ends the trace, never the run; the file ends with the last whole
            // record, so that it still opens.
            m_file->CutBack(m_written);
            std::fprintf(stderr, "%s: warning: the USB trace %s stops here: %s\n", platform::ProgramName(),
                         m_path.c_str(), why.c_str());
            CloseLocked();
        } else {
            m_written += m_record.size();
        }
        m_record.clear();
    }

    void CloseLocked() {
        m_file.reset();
        m_record.clear();
        m_addresses.clear();
    }

    std::recursive_mutex m_lock;
    std::atomic<const UsbApi*> m_inner{nullptr};
    std::unique_ptr<platform::PrivateFile> m_file;
    uint64_t m_written = 0;  // bytes of whole records (and the file header) in the file
    std::vector<std::string> m_inputs;
    std::string m_path;
    uint64_t m_urb = 0;
    std::map<usb_dev_handle*, Address> m_addresses;
    std::vector<uint8_t> m_record;  // whole records not yet in the file
    std::chrono::steady_clock::time_point m_waitingSince;
    static constexpr std::chrono::milliseconds kLongestWait{50};
    std::thread m_flusher;
    std::condition_variable_any m_tick;
    bool m_quit = false;
};

Recorder& Rec() {
    // Never destroyed: a link closed by a static destructor may still call through the table.
    static Recorder* recorder = new Recorder;
    return *recorder;
}

std::string& RequestedPath() {
    static std::string path;
    return path;
}

// The calls leave errno as the wrapped library left it: the link reads it after a failed open.
class KeepErrno {
public:
    KeepErrno() : m_saved(errno) {}
    ~KeepErrno() { errno = m_saved; }
    int Value() const { return m_saved; }

private:
    int m_saved;
};

std::string Named(const char* call, int argument) { return std::string(call) + ' ' + std::to_string(argument); }

void TracedInit() {
    Rec().WriteWaiting();
    Rec().Inner().init();
    KeepErrno keep;
    Rec().Event({}, "usb_init", 0);
}

int TracedFindBusses() {
    Rec().WriteWaiting();
    const int r = Rec().Inner().find_busses();
    KeepErrno keep;
    Rec().Event({}, "usb_find_busses", r < 0 ? r : 0);
    return r;
}

int TracedFindDevices() {
    Rec().WriteWaiting();
    return Rec().Inner().find_devices();
}

// The end of a bus search (find_devices, then the lists): the splicers it shows. Other devices
// on the user's buses are none of the trace's business.
struct usb_bus* TracedGetBusses() {
    Rec().WriteWaiting();
    struct usb_bus* busses = Rec().Inner().get_busses();
    KeepErrno keep;
    std::string found;
    Address first;
    for (struct usb_bus* bus = busses; bus != nullptr; bus = bus->next) {
        for (struct usb_device* dev = bus->devices; dev != nullptr; dev = dev->next) {
            if (dev->descriptor.idVendor != kSplicerVendor || dev->descriptor.idProduct != kSplicerProduct)
                continue;
            const Address a = DeviceAddress(dev);
            if (found.empty()) first = a;
            char at[24];
            std::snprintf(at, sizeof at, " %03u/%03u", a.bus, a.device);
            found += at;
        }
    }
    Rec().Event(first, found.empty() ? "bus search: no splicer" : "bus search: splicer at" + found, 0);
    return busses;
}

usb_dev_handle* TracedOpen(struct usb_device* dev) {
    Rec().WriteWaiting();
    usb_dev_handle* handle = Rec().Inner().open(dev);
    KeepErrno keep;
    Rec().Opened(handle, dev);
    Rec().Event(DeviceAddress(dev), "usb_open", handle != nullptr ? 0 : -(keep.Value() != 0 ? keep.Value() : EIO));
    return handle;
}

int TracedSetConfiguration(usb_dev_handle* handle, int configuration) {
    const Stamp begun = Now();
    Rec().WriteWaiting();
    const int r = Rec().Inner().set_configuration(handle, configuration);
    KeepErrno keep;
    Rec().SetConfiguration(Rec().AddressOf(handle), configuration, begun, r);
    return r;
}

int TracedClaimInterface(usb_dev_handle* handle, int interface) {
    Rec().WriteWaiting();
    const int r = Rec().Inner().claim_interface(handle, interface);
    KeepErrno keep;
    Rec().Event(Rec().AddressOf(handle), Named("usb_claim_interface", interface), r < 0 ? r : 0);
    return r;
}

int TracedReleaseInterface(usb_dev_handle* handle, int interface) {
    Rec().WriteWaiting();
    const int r = Rec().Inner().release_interface(handle, interface);
    KeepErrno keep;
    Rec().Event(Rec().AddressOf(handle), Named("usb_release_interface", interface), r < 0 ? r : 0);
    return r;
}

int TracedClose(usb_dev_handle* handle) {
    const Address at = Rec().AddressOf(handle);
    Rec().WriteWaiting();
    const int r = Rec().Inner().close(handle);
    KeepErrno keep;
    Rec().Closed(handle);
    Rec().Event(at, "usb_close", r < 0 ? r : 0);
    return r;
}

// A request's records, with the reply record of the exchange before, go to the file after the
// write, and the reply's submission before the read: both while the splicer works on its reply,
// when the wire would keep the program waiting anyway. The reply's completion waits for the next
// request (or at most kLongestWait), so nothing is written between a reply and the next request.
int TracedBulkWrite(usb_dev_handle* handle, int ep, const char* bytes, int size, int timeout) {
    const Stamp begun = Now();
    const int r = Rec().Inner().bulk_write(handle, ep, bytes, size, timeout);
    KeepErrno keep;
    const Address at = Rec().AddressOf(handle);
    const uint64_t urb = Rec().Submit(at, ep, reinterpret_cast<const uint8_t*>(bytes), size, timeout, begun, false);
    Rec().Complete(at, ep, urb, nullptr, r, true);
    return r;
}

int TracedBulkRead(usb_dev_handle* handle, int ep, char* bytes, int size, int timeout) {
    const Address at = Rec().AddressOf(handle);
    const uint64_t urb = Rec().Submit(at, ep, nullptr, size, timeout, Now(), true);
    const int r = Rec().Inner().bulk_read(handle, ep, bytes, size, timeout);
    KeepErrno keep;
    // Never more than the buffer holds, whatever a library claims.
    Rec().Complete(at, ep, urb, reinterpret_cast<const uint8_t*>(bytes), r > size ? size : r, false);
    return r;
}

constexpr UsbApi kTraced{
    &TracedInit,         &TracedFindBusses,       &TracedFindDevices,      &TracedGetBusses,
    &TracedOpen,         &TracedSetConfiguration, &TracedClaimInterface,   &TracedReleaseInterface,
    &TracedClose,        &TracedBulkWrite,        &TracedBulkRead,
};

}  // namespace

const UsbApi* StartUsbTrace(const UsbApi& inner, const std::string& path, std::string* error) {
    std::string why;
    if (!Rec().Start(inner, path, &why)) {
        if (error) *error = why;
        return nullptr;
    }
    Log(LogLevel::Info, "trace: recording every USB call to %s", path.c_str());
    return &kTraced;
}

void StopUsbTrace() { Rec().Stop(); }

void RequestUsbTrace(const std::string& path) { RequestedPath() = path; }

void SetRunInputs(std::vector<std::string> paths) { Rec().SetInputs(std::move(paths)); }

const UsbApi* TraceIfAsked(const UsbApi& api) {
    std::string path = RequestedPath();
    if (path.empty()) {
        const char* variable = std::getenv(kTraceVariable);
        if (variable != nullptr) path = variable;
    }
    if (path.empty()) return &api;
    std::string why;
    if (const UsbApi* traced = StartUsbTrace(api, path, &why)) return traced;
    std::fprintf(stderr, "%s: warning: no USB trace: cannot write %s: %s\n", platform::ProgramName(),
                 path.c_str(), why.c_str());
    return &api;
}

}  // namespace tessaly
