// The virtual USB bus and the libusb 0.1 functions over it: bus and device lists that change
// only when the program asks (usb_find_busses / usb_find_devices), handles that die when their
// device leaves, and bulk transfers handed to the splicer behind the device.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <system_error>
#include <utility>

#include "vsplicer/splicer_impl.h"

namespace vsplicer {

// One plug of a device: what its handles share. `alive` drops at unplug, at once.
struct Port {
    std::atomic<bool> alive{true};
    std::shared_ptr<Splicer> splicer;  // null: a device that never answers
};

}  // namespace vsplicer

// Opaque in usb.h; ours. Transfers touch only `port`, so they need no bus-wide lock.
struct usb_dev_handle {
    std::shared_ptr<vsplicer::Port> port;
    struct usb_device* device = nullptr;
    int deviceId = 0;
    int generation = 0;  // bus generation: counters ignore handles from before a Reset
    bool claimed = false;
};

namespace vsplicer {
namespace {

// A device record as libusb hands it out, with the descriptors it points to.
struct DeviceRecord {
    struct usb_device device{};
    usb_config_descriptor config{};
    usb_interface interface{};
    usb_interface_descriptor setting{};
    usb_endpoint_descriptor endpoints[2]{};
};

struct Device {
    int bus = 0;
    std::unique_ptr<DeviceRecord> record;
    std::shared_ptr<Port> port;
    uint8_t configurationValue = 1;
    bool plugged = true;
    std::string portPath;
    int openError = 0;  // errno values the calls fail with; 0: they succeed
    int configurationError = 0;
    int claimError = 0;
};

struct BusEntry {
    std::unique_ptr<usb_bus> record;
    std::vector<int> plugged;    // device ids in plug order
    std::vector<int> published;  // device ids in the list the program sees
    bool listed = false;         // in the bus list since a usb_find_busses
    unsigned nextDevnum = 1;
};

// A splicer that is on the bus only during given windows of time.
struct Scheduled {
    int bus = 0;
    std::shared_ptr<Splicer> splicer;
    std::vector<PresenceWindow> windows;
    PlugFailures failures;
    Clock::time_point origin;
    int deviceId = -1;  // while plugged
    std::string portPath;
    Clock::time_point absentUntil{};  // off the bus until then, restarting, whatever the windows say
};

struct State {
    std::mutex mutex;
    std::vector<Scheduled> scheduled;
    std::atomic<bool> anyScheduled{false};  // spares the transfers a lock when nothing is
    std::vector<BusEntry> buses;
    std::map<int, Device> devices;  // plugged, or unplugged but still in a published list
    // Records of devices that left the lists: programs may still hold pointers to them.
    std::vector<std::unique_ptr<DeviceRecord>> graveyard;
    usb_bus* head = nullptr;
    int nextId = 1;
    int generation = 1;
    int openHandles = 0;
    int claimed = 0;
    int releaseCalls = 0;
    bool reportAtExit = false;
    std::vector<std::pair<std::string, std::shared_ptr<Splicer>>> reported;  // at exit, by name
    std::filesystem::path sysfsRoot;  // empty: no sysfs tree is kept

    void Clear() {
        reported.clear();
        if (!sysfsRoot.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(sysfsRoot / "bus", ignored);
        }
        scheduled.clear();
        anyScheduled = false;
        for (auto& [id, d] : devices) d.port->alive = false;
        devices.clear();
        buses.clear();
        buses.shrink_to_fit();
        graveyard.clear();
        graveyard.shrink_to_fit();
        head = nullptr;
        ++generation;
        openHandles = claimed = releaseCalls = 0;
    }
    void Bury(int id) {
        auto it = devices.find(id);
        if (it == devices.end()) return;
        graveyard.push_back(std::move(it->second.record));
        devices.erase(it);
    }
};

// The state is never destroyed, so that a program's own exit-time calls (a link closed by a
// static destructor) stay safe; the sweeper below frees everything it owns at exit instead.
State& S() {
    alignas(State) static unsigned char storage[sizeof(State)];
    static State* state = new (storage) State;
    return *state;
}

struct Sweeper {
    ~Sweeper() {
        State& s = S();
        std::lock_guard lock(s.mutex);
        if (s.reportAtExit) {
            std::fprintf(stderr, "TESSALY_VSPLICER: at exit: %d open handles, %d claimed interfaces\n",
                         s.openHandles, s.claimed);
        }
        for (const auto& [name, splicer] : s.reported)
            std::fprintf(stderr, "%s\n", RequestsReport(name, *splicer).c_str());
        s.Clear();
        if (!s.sysfsRoot.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(s.sysfsRoot, ignored);
        }
    }
} sweeper;

thread_local int lastError = 0;

int Error(int code) {
    lastError = code;
    return -code;
}

std::unique_ptr<DeviceRecord> MakeRecord(usb_bus* bus, unsigned devnum, uint16_t vendor,
                                         uint16_t product, uint8_t configurationValue) {
    auto r = std::make_unique<DeviceRecord>();
    struct usb_device& d = r->device;
    std::snprintf(d.filename, sizeof d.filename, "%03u", devnum);
    d.bus = bus;
    d.devnum = static_cast<uint8_t>(devnum);
    d.descriptor.bLength = 18;
    d.descriptor.bDescriptorType = USB_DT_DEVICE;
    d.descriptor.bcdUSB = 0x0200;
    d.descriptor.bDeviceClass = 0;
    d.descriptor.bMaxPacketSize0 = 64;
    d.descriptor.idVendor = vendor;
    d.descriptor.idProduct = product;
    d.descriptor.bcdDevice = 0x0100;
    d.descriptor.bNumConfigurations = 1;
    d.config = &r->config;
    r->config.bLength = 9;
    r->config.bDescriptorType = USB_DT_CONFIG;
    r->config.wTotalLength = 32;
    r->config.bNumInterfaces = 1;
    r->config.bConfigurationValue = configurationValue;
    r->config.bmAttributes = 0x80;
    r->config.MaxPower = 50;  // 100 mA
    r->config.interface = &r->interface;
    r->interface.altsetting = &r->setting;
    r->interface.num_altsetting = 1;
    r->setting.bLength = 9;
    r->setting.bDescriptorType = USB_DT_INTERFACE;
    r->setting.bNumEndpoints = 2;
    r->setting.bInterfaceClass = USB_CLASS_VENDOR_SPEC;
    r->setting.endpoint = r->endpoints;
    const uint8_t addresses[2] = {0x02, 0x81};
    for (int i = 0; i < 2; ++i) {
        r->endpoints[i].bLength = 7;
        r->endpoints[i].bDescriptorType = USB_DT_ENDPOINT;
        r->endpoints[i].bEndpointAddress = addresses[i];
        r->endpoints[i].bmAttributes = USB_ENDPOINT_TYPE_BULK;
        r->endpoints[i].wMaxPacketSize = 512;
    }
    return r;
}

bool Contains(const std::vector<int>& v, int id) {
    return std::find(v.begin(), v.end(), id) != v.end();
}

}  // namespace

// ---------------------------------------------------------------- Bus

Bus& Bus::Instance() {
    static Bus bus;
    return bus;
}

void Bus::Reset() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.Clear();
}

int Bus::AddBus() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    BusEntry b;
    b.record = std::make_unique<usb_bus>();
    const auto index = s.buses.size();
    std::snprintf(b.record->dirname, sizeof b.record->dirname, "%03zu", index + 1);
    b.record->location = static_cast<uint32_t>(index + 1);
    s.buses.push_back(std::move(b));
    return static_cast<int>(index);
}

namespace {

// The lowest port of the bus's root hub that no plugged device and no scheduled one holds.
std::string FreePortLocked(const State& s, int bus) {
    const std::string prefix = std::to_string(bus + 1) + "-";
    for (int n = 1;; ++n) {
        const std::string port = prefix + std::to_string(n);
        bool held = false;
        for (const auto& [id, d] : s.devices) held = held || (d.plugged && d.portPath == port);
        for (const Scheduled& e : s.scheduled) held = held || e.portPath == port;
        if (!held) return port;
    }
}

std::filesystem::path SysfsFolder(const State& s, const std::string& port) {
    return s.sysfsRoot / "bus" / "usb" / "devices" / port;
}

// What Linux's sysfs tells of a device, as far as the program's port lookup and its doctor
// (which counts the splicers the kernel sees) read it.
void WriteSysfsLocked(const State& s, const Device& d) {
    if (s.sysfsRoot.empty()) return;
    const std::filesystem::path folder = SysfsFolder(s, d.portPath);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::ofstream(folder / "busnum") << d.bus + 1 << '\n';
    std::ofstream(folder / "devnum") << unsigned{d.record->device.devnum} << '\n';
    char id[8];
    std::snprintf(id, sizeof id, "%04x", unsigned{d.record->device.descriptor.idVendor});
    std::ofstream(folder / "idVendor") << id << '\n';
    std::snprintf(id, sizeof id, "%04x", unsigned{d.record->device.descriptor.idProduct});
    std::ofstream(folder / "idProduct") << id << '\n';
}

void RemoveSysfsLocked(const State& s, const Device& d) {
    if (s.sysfsRoot.empty()) return;
    const std::filesystem::path folder = SysfsFolder(s, d.portPath);
    unsigned devnum = 0;
    std::ifstream(folder / "devnum") >> devnum;
    std::error_code ignored;
    // A device plugged at the same port since then keeps its folder.
    if (devnum == d.record->device.devnum) std::filesystem::remove_all(folder, ignored);
}

int PlugLocked(State& s, int bus, std::shared_ptr<Splicer> splicer, uint16_t vendor, uint16_t product,
               uint8_t configurationValue, const std::string& port) {
    if (bus < 0 || static_cast<size_t>(bus) >= s.buses.size()) return -1;
    const int id = s.nextId++;
    Device d;
    d.bus = bus;
    d.portPath = port.empty() ? FreePortLocked(s, bus) : port;
    BusEntry& b = s.buses[static_cast<size_t>(bus)];
    d.record = MakeRecord(b.record.get(), b.nextDevnum++, vendor, product, configurationValue);
    d.port = std::make_shared<Port>();
    d.configurationValue = configurationValue;
    if (splicer) splicer->impl().PowerCycle();
    d.port->splicer = std::move(splicer);
    WriteSysfsLocked(s, d);
    s.devices.emplace(id, std::move(d));
    b.plugged.push_back(id);
    return id;
}

void UnplugLocked(State& s, int deviceId) {
    auto it = s.devices.find(deviceId);
    if (it == s.devices.end() || !it->second.plugged) return;
    Device& d = it->second;
    d.plugged = false;
    d.port->alive = false;
    RemoveSysfsLocked(s, d);
    if (d.port->splicer) d.port->splicer->impl().PowerCycle();
    BusEntry& b = s.buses[static_cast<size_t>(d.bus)];
    std::erase(b.plugged, deviceId);
    if (!Contains(b.published, deviceId)) s.Bury(deviceId);  // never seen by the program
}

bool InWindow(const std::vector<PresenceWindow>& windows, std::chrono::milliseconds t) {
    for (const PresenceWindow& w : windows) {
        if (t >= w.from && (w.until.count() < 0 || t < w.until)) return true;
    }
    return false;
}

// Plugs and unplugs scheduled splicers as the clock says. Called where the program looks at
// the bus or talks to a device, so that what it sees follows the schedule.
void FollowSchedule() {
    State& s = S();
    if (!s.anyScheduled.load(std::memory_order_acquire)) return;
    std::lock_guard lock(s.mutex);
    const Clock::time_point now = Clock::now();
    for (Scheduled& e : s.scheduled) {
        const bool present = now >= e.absentUntil &&
            InWindow(e.windows, std::chrono::duration_cast<std::chrono::milliseconds>(now - e.origin));
        if (present && e.deviceId < 0) {
            e.deviceId = PlugLocked(s, e.bus, e.splicer, 0x03EB, 0x6124, 1, e.portPath);
            if (e.deviceId >= 0) {
                Device& d = s.devices.at(e.deviceId);
                d.openError = e.failures.open;
                d.configurationError = e.failures.configuration;
                d.claimError = e.failures.claim;
            }
        } else if (!present && e.deviceId >= 0) {
            UnplugLocked(s, e.deviceId);
            e.deviceId = -1;
        }
    }
}

// The splicer behind `deviceId` restarts: it leaves the bus now and is back at its port
// `after` from now (a window of a scheduled splicer that has closed by then keeps it away). A
// splicer plugged for good becomes a scheduled one, present from now on, so that the schedule
// brings it back.
void RestartDevice(int deviceId, std::chrono::milliseconds after) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.devices.find(deviceId);
    if (it == s.devices.end() || !it->second.plugged) return;
    const Device& d = it->second;
    const Clock::time_point now = Clock::now();
    auto entry = std::find_if(s.scheduled.begin(), s.scheduled.end(), [&](const Scheduled& e) { return e.deviceId == deviceId; });
    if (entry == s.scheduled.end()) {
        s.scheduled.push_back({d.bus, d.port->splicer, {{std::chrono::milliseconds(0), std::chrono::milliseconds(-1)}},
                               {d.openError, d.configurationError, d.claimError}, now, -1, d.portPath});
        entry = std::prev(s.scheduled.end());
    }
    entry->deviceId = -1;
    entry->absentUntil = now + after;
    UnplugLocked(s, deviceId);
    s.anyScheduled = true;
}

}  // namespace

int Bus::Plug(int bus, std::shared_ptr<Splicer> splicer, uint16_t vendor, uint16_t product,
              uint8_t configurationValue, const std::string& port) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return PlugLocked(s, bus, std::move(splicer), vendor, product, configurationValue, port);
}

std::string Bus::PortOf(int deviceId) const {
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.devices.find(deviceId);
    return it != s.devices.end() && it->second.plugged ? it->second.portPath : std::string();
}

void Bus::MirrorSysfs(const std::string& root) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.sysfsRoot = std::filesystem::path(root);
    for (const auto& [id, d] : s.devices)
        if (d.plugged) WriteSysfsLocked(s, d);
}

void Bus::Unplug(int deviceId) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    UnplugLocked(s, deviceId);
}

void Bus::Schedule(int bus, std::shared_ptr<Splicer> splicer, std::vector<PresenceWindow> windows,
                   const PlugFailures& failures, const std::string& port) {
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        std::string at = port.empty() ? FreePortLocked(s, bus) : port;
        s.scheduled.push_back({bus, std::move(splicer), std::move(windows), failures, Clock::now(), -1, std::move(at)});
        s.anyScheduled = true;
    }
    FollowSchedule();
}

void Bus::FailOpen(int deviceId, int error) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (auto it = s.devices.find(deviceId); it != s.devices.end()) it->second.openError = error;
}

void Bus::FailConfiguration(int deviceId, bool fail, int error) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (auto it = s.devices.find(deviceId); it != s.devices.end())
        it->second.configurationError = fail ? error : 0;
}

void Bus::FailClaim(int deviceId, bool fail, int error) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (auto it = s.devices.find(deviceId); it != s.devices.end())
        it->second.claimError = fail ? error : 0;
}

void Bus::ReportAtExit(bool report) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.reportAtExit = report;
}

void Bus::ReportRequestsAtExit(std::string name, std::shared_ptr<Splicer> splicer) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.reported.emplace_back(std::move(name), std::move(splicer));
}

std::string RequestsReport(const std::string& name, const Splicer& splicer) {
    return "TESSALY_VSPLICER: at exit: " + name + ": " + std::to_string(splicer.Requests().size()) + " requests";
}

int Bus::OpenHandles() const {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.openHandles;
}

int Bus::ClaimedInterfaces() const {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.claimed;
}

int Bus::ReleaseCalls() const {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.releaseCalls;
}

// ---------------------------------------------------------------- libusb 0.1

void usb_init() { S(); }

int usb_find_busses() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    int changes = 0;
    usb_bus* prev = nullptr;
    for (BusEntry& b : s.buses) {
        if (!b.listed) ++changes;
        b.listed = true;
        b.record->prev = prev;
        b.record->next = nullptr;
        if (prev) prev->next = b.record.get();
        prev = b.record.get();
    }
    s.head = s.buses.empty() ? nullptr : s.buses.front().record.get();
    return changes;
}

int usb_find_devices() {
    FollowSchedule();
    State& s = S();
    std::lock_guard lock(s.mutex);
    int changes = 0;
    for (BusEntry& b : s.buses) {
        if (!b.listed) continue;
        // A device that pulled itself off (Unplug fault) leaves now as well.
        std::erase_if(b.plugged, [&](int id) {
            const Device& d = s.devices.at(id);
            if (d.port->alive) return false;
            RemoveSysfsLocked(s, d);
            return true;
        });
        for (int id : b.published) {
            if (!Contains(b.plugged, id)) {
                ++changes;
                s.Bury(id);
            }
        }
        struct usb_device* prev = nullptr;
        for (int id : b.plugged) {
            if (!Contains(b.published, id)) ++changes;
            struct usb_device* d = &s.devices.at(id).record->device;
            d->prev = prev;
            d->next = nullptr;
            if (prev) prev->next = d;
            prev = d;
        }
        b.record->devices = b.plugged.empty() ? nullptr : &s.devices.at(b.plugged.front()).record->device;
        b.published = b.plugged;
    }
    return changes;
}

usb_bus* usb_get_busses() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.head;
}

usb_dev_handle* usb_open(struct usb_device* dev) {
    if (!dev) {
        Error(EINVAL);
        return nullptr;
    }
    FollowSchedule();
    State& s = S();
    std::lock_guard lock(s.mutex);
    for (auto& [id, d] : s.devices) {
        if (&d.record->device != dev) continue;
        if (!d.port->alive) break;
        if (d.openError != 0) {
            // libusb 0.1 reports a failed open through errno only.
            Error(d.openError);
            errno = d.openError;
            return nullptr;
        }
        auto* h = new usb_dev_handle;
        h->port = d.port;
        h->device = dev;
        h->deviceId = id;
        h->generation = s.generation;
        ++s.openHandles;
        return h;
    }
    Error(ENODEV);  // gone, or a record this bus never handed out
    errno = ENODEV;
    return nullptr;
}

int usb_close(usb_dev_handle* dev) {
    if (!dev) return Error(EINVAL);
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        if (dev->generation == s.generation) {
            --s.openHandles;
            if (dev->claimed) --s.claimed;  // closing gives the interface back
        }
    }
    delete dev;
    return 0;
}

int usb_set_configuration(usb_dev_handle* dev, int configuration) {
    if (!dev) return Error(EINVAL);
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.devices.find(dev->deviceId);
    if (!dev->port->alive || it == s.devices.end()) return Error(ENODEV);
    if (it->second.configurationError != 0) return Error(it->second.configurationError);
    if (configuration != it->second.configurationValue) return Error(EINVAL);
    return 0;
}

int usb_claim_interface(usb_dev_handle* dev, int interface) {
    if (!dev) return Error(EINVAL);
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.devices.find(dev->deviceId);
    if (!dev->port->alive || it == s.devices.end()) return Error(ENODEV);
    if (it->second.claimError != 0) return Error(it->second.claimError);
    if (interface != 0) return Error(EINVAL);
    if (!dev->claimed && dev->generation == s.generation) ++s.claimed;
    dev->claimed = true;
    return 0;
}

int usb_release_interface(usb_dev_handle* dev, int interface) {
    if (!dev) return Error(EINVAL);
    State& s = S();
    std::lock_guard lock(s.mutex);
    const bool current = dev->generation == s.generation;
    if (current) ++s.releaseCalls;
    if (interface != 0 || !dev->claimed) return Error(EINVAL);
    dev->claimed = false;
    if (current) --s.claimed;
    return dev->port->alive ? 0 : Error(ENODEV);
}

int usb_bulk_write(usb_dev_handle* dev, int ep, const char* bytes, int size, int /*timeout*/) {
    if (!dev || size < 0 || (size > 0 && !bytes)) return Error(EINVAL);
    if (ep != 0x02) return Error(EINVAL);
    FollowSchedule();
    Port& port = *dev->port;
    if (!port.alive) return Error(ENODEV);
    if (Replay* replay = port.splicer ? port.splicer->impl().replay.get() : nullptr) {
        const Replay::Outcome o = replay->Write(reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(size));
        if (o.unplug) port.alive = false;
        return o.result < 0 ? Error(-o.result) : o.result;
    }
    const Clock::time_point now = Clock::now();
    if (port.splicer &&
        port.splicer->impl().Receive(reinterpret_cast<const uint8_t*>(bytes),
                                     static_cast<size_t>(size), now)) {
        port.alive = false;  // the device is gone right after this exchange
    }
    return size;
}

int usb_bulk_read(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout) {
    if (!dev || size < 0 || (size > 0 && !bytes)) return Error(EINVAL);
    if (ep != 0x81) return Error(EINVAL);
    FollowSchedule();
    Port& port = *dev->port;
    if (!port.alive) return Error(ENODEV);
    if (!port.splicer) return Error(ETIMEDOUT);
    Splicer::Impl& splicer = port.splicer->impl();
    if (splicer.replay) {
        const Replay::Outcome o = splicer.replay->Read(reinterpret_cast<uint8_t*>(bytes), static_cast<size_t>(size));
        if (o.unplug) port.alive = false;
        return o.result < 0 ? Error(-o.result) : o.result;
    }
    // As libusb does, a time-out of 0 or less waits until a reply comes or the device leaves.
    const Clock::time_point deadline =
        timeout > 0 ? Clock::now() + std::chrono::milliseconds(timeout) : Clock::time_point::max();
    for (;;) {
        const Clock::time_point start = Clock::now();
        if (start >= deadline) return Error(ETIMEDOUT);
        // What is left of the time-out, for a reply that is queued but not yet due.
        const int left = timeout > 0 ? static_cast<int>(std::max<int64_t>(
                                           1, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - start).count()))
                                     : 0;
        const int n = splicer.Deliver(reinterpret_cast<uint8_t*>(bytes), static_cast<size_t>(size),
                                      port.alive, left);
        if (n >= 0) {
            if (const auto after = splicer.TakeRestart()) RestartDevice(dev->deviceId, *after);
        }
        if (n != -ETIMEDOUT || !splicer.WaitingReads()) return n < 0 ? Error(-n) : n;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return Error(ETIMEDOUT);
        // Short slices: the schedule and an unplug are noticed while waiting.
        splicer.WaitForReply(std::min(deadline, now + std::chrono::milliseconds(10)));
        FollowSchedule();
        if (!port.alive) return Error(ENODEV);
    }
}

struct usb_device* DeviceOfHandle(usb_dev_handle* dev) { return dev ? dev->device : nullptr; }

const char* LastErrorText() {
    switch (lastError) {
    case 0: return "No error";
    case EINVAL: return "Invalid argument";
    case ENODEV: return "No such device";
    case EBUSY: return "Device or resource busy";
    case ETIMEDOUT: return "Connection timed out";
    case EACCES: return "Permission denied";
    case EPERM: return "Operation not permitted";
    default: return "Input/output error";
    }
}

}  // namespace vsplicer
