// The usbfs front end of the virtual splicer: device nodes in a umockdev testbed, and the
// ioctl handler that answers libusb 0.1's requests on them from the device model.
//
// What libusb 0.1 asks of a node: its descriptors by read(), CONNECTINFO, a hub query
// (USBDEVFS_IOCTL, answered ENOTTY), SETCONFIGURATION, CLAIM/RELEASEINTERFACE, and bulk
// transfers as SUBMITURB followed by REAPURBNDELAY polled every millisecond; on a time-out
// DISCARDURB, then a blocking REAPURB. The handler runs on umockdev's own thread and must
// never block it, so a reap that finds nothing ready is parked on a GLib timer (about 1 ms,
// sooner when a reply falls due) before it is answered EAGAIN; without that the client, whose
// select() on the emulated node returns at once, would spin.
#include "vsplicer/usbfs_bed.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <glib/gstdio.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vsplicer/splicer_impl.h"

namespace vsplicer {
namespace {

constexpr uint8_t kEndpointOut = 0x02;
constexpr uint8_t kEndpointIn = 0x81;
constexpr guint kParkMs = 1;

// One URB as the client submitted it. The GObjects are owned references.
struct Urb {
    UMockdevIoctlClient* client = nullptr;
    UMockdevIoctlData* urb = nullptr;     // the client's struct usbdevfs_urb, resolved
    UMockdevIoctlData* buffer = nullptr;  // its transfer buffer, resolved
    gulong address = 0;                   // the URB's address in the client: DISCARDURB names it
    int length = 0;
    // Set at completion; written into the client's memory when the URB is reaped.
    int status = 0;
    int actual = 0;
    std::vector<uint8_t> data;  // a read's reply

    Urb() = default;
    Urb(const Urb&) = delete;
    Urb& operator=(const Urb&) = delete;
    ~Urb() {
        if (buffer) g_object_unref(buffer);
        if (urb) g_object_unref(urb);
        if (client) g_object_unref(client);
    }
};

}  // namespace

// One device node and everything its handler shares with the test's thread.
struct Node {
    int bus = 0;
    int devnum = 0;
    std::string sysPath;  // as the testbed names it
    std::string devNode;  // as the program sees it
    std::string nodeFile;  // the node's file in the testbed folder
    std::shared_ptr<Splicer> splicer;
    uint8_t configurationValue = 1;
    UMockdevIoctlBase* handler = nullptr;
    // Brings the splicer back `after` from now, at the same port with these failures, once its
    // restart has taken it off the bus. Set at the plug, never changed.
    std::function<void(std::chrono::milliseconds after, const PlugFailures&)> comeBack;

    mutable std::mutex mutex;
    bool plugged = true;
    int failConfiguration = 0;  // errno, 0: succeed
    int failClaim = 0;
    UMockdevIoctlClient* claimant = nullptr;  // not a reference: compared only
    std::deque<std::unique_ptr<Urb>> reads;   // IN URBs waiting for a reply, oldest first
    std::deque<std::unique_ptr<Urb>> done;    // completed, waiting to be reaped

    // With the mutex held. Completes every read in flight with -ESHUTDOWN and removes the
    // node, so that the next enumeration no longer lists it.
    void LeaveLocked() {
        if (!plugged) return;
        plugged = false;
        while (!reads.empty()) {
            reads.front()->status = -ESHUTDOWN;
            done.push_back(std::move(reads.front()));
            reads.pop_front();
        }
        if (splicer) splicer->impl().PowerCycle();
        ::unlink(nodeFile.c_str());
    }

    // With the mutex held. Answers the oldest read from the model's due reply; a reply longer
    // than the read's buffer completes it with -EOVERFLOW and no data, as the kernel reports
    // babble. Returns when the next reply falls due (max() when none is queued).
    Clock::time_point ServeReadsLocked() {
        Clock::time_point next = Clock::time_point::max();
        while (!reads.empty() && splicer) {
            std::vector<uint8_t> reply;
            if (!splicer->impl().TakeDue(Clock::now(), reply, &next)) break;
            std::unique_ptr<Urb> u = std::move(reads.front());
            reads.pop_front();
            if (reply.size() > static_cast<size_t>(u->length)) {
                u->status = -EOVERFLOW;
            } else {
                u->status = 0;
                u->actual = static_cast<int>(reply.size());
                u->data = std::move(reply);
            }
            done.push_back(std::move(u));
            // The host has its acknowledgement (the reap hands back what completed before the
            // device left): the splicer restarts now.
            if (const auto after = splicer->impl().TakeRestart()) {
                LeaveLocked();
                if (comeBack) comeBack(*after, PlugFailures{0, failConfiguration, failClaim});
                break;
            }
        }
        return next;
    }

    // With the mutex held: the client's oldest completed URB, or null.
    std::unique_ptr<Urb> TakeDoneLocked(UMockdevIoctlClient* client) {
        for (auto it = done.begin(); it != done.end(); ++it) {
            if ((*it)->client != client) continue;
            std::unique_ptr<Urb> u = std::move(*it);
            done.erase(it);
            return u;
        }
        return nullptr;
    }
};

namespace {

void Complete(UMockdevIoctlClient* client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
}

// Hands a completed URB back: status, length and data into the client's memory, and its
// address into the reap's argument.
void Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg, std::unique_ptr<Urb> u) {
    int actual = u->actual;
    if (!u->data.empty() && u->buffer) {
        umockdev_ioctl_data_update(u->buffer, 0, u->data.data(), static_cast<gint>(u->data.size()));
    }
    int status = u->status;
    umockdev_ioctl_data_update(u->urb, offsetof(struct usbdevfs_urb, status),
                               reinterpret_cast<guint8*>(&status), sizeof status);
    umockdev_ioctl_data_update(u->urb, offsetof(struct usbdevfs_urb, actual_length),
                               reinterpret_cast<guint8*>(&actual), sizeof actual);
    if (!umockdev_ioctl_data_set_ptr(arg, 0, u->urb)) {
        Complete(client, -1, EFAULT);
        return;
    }
    Complete(client, 0, 0);
}

// A reap that found nothing ready, waiting on the handler's thread for a completion.
struct Parked {
    std::shared_ptr<Node> node;
    UMockdevIoctlClient* client;
    UMockdevIoctlData* arg;
    bool blocking;  // REAPURB waits until something completes; REAPURBNDELAY gives up once
    ~Parked() {
        g_object_unref(arg);
        g_object_unref(client);
    }
};

// Tries the reap once: true when it has been answered.
bool TryReap(Node& node, UMockdevIoctlClient* client, UMockdevIoctlData* arg,
             Clock::time_point* nextDue) {
    std::unique_ptr<Urb> u;
    bool gone;
    {
        std::lock_guard lock(node.mutex);
        *nextDue = node.ServeReadsLocked();
        u = node.TakeDoneLocked(client);
        gone = !node.plugged;
    }
    if (u) {
        Reap(client, arg, std::move(u));
        return true;
    }
    if (gone) {
        Complete(client, -1, ENODEV);
        return true;
    }
    return false;
}

gboolean ParkedTick(gpointer data) {
    auto* p = static_cast<Parked*>(data);
    if (!umockdev_ioctl_client_get_connected(p->client)) return G_SOURCE_REMOVE;
    Clock::time_point nextDue;
    if (TryReap(*p->node, p->client, p->arg, &nextDue)) return G_SOURCE_REMOVE;
    if (!p->blocking) {
        Complete(p->client, -1, EAGAIN);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void Park(const std::shared_ptr<Node>& node, UMockdevIoctlClient* client, UMockdevIoctlData* arg,
          bool blocking, Clock::time_point nextDue) {
    auto* p = new Parked{node, client, arg, blocking};
    g_object_ref(client);
    g_object_ref(arg);
    // A reply due within the millisecond is looked for again at once, not a millisecond later.
    const bool soon = nextDue - Clock::now() < std::chrono::milliseconds(kParkMs);
    GSource* source = soon && !blocking ? g_idle_source_new() : g_timeout_source_new(kParkMs);
    g_source_set_callback(source, &ParkedTick, p, [](gpointer d) { delete static_cast<Parked*>(d); });
    g_source_attach(source, g_main_context_get_thread_default());
    g_source_unref(source);
}

UMockdevIoctlData* Resolve(UMockdevIoctlData* data, size_t offset, size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* r = umockdev_ioctl_data_resolve(data, offset, length, &error);
    if (error) {
        g_error_free(error);
        if (r) g_object_unref(r);
        return nullptr;
    }
    return r;
}

unsigned ArgAsUnsigned(UMockdevIoctlClient* client, bool* ok) {
    UMockdevIoctlData* d = Resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(unsigned));
    *ok = d != nullptr;
    unsigned v = 0;
    if (d) {
        std::memcpy(&v, d->data, sizeof v);
        g_object_unref(d);
    }
    return v;
}

void Submit(const std::shared_ptr<Node>& node, UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    auto u = std::make_unique<Urb>();
    u->urb = Resolve(arg, 0, sizeof(struct usbdevfs_urb));
    if (!u->urb) return Complete(client, -1, EFAULT);
    u->client = static_cast<UMockdevIoctlClient*>(g_object_ref(client));
    u->address = u->urb->client_addr;
    struct usbdevfs_urb urb;
    std::memcpy(&urb, u->urb->data, sizeof urb);
    u->length = urb.buffer_length;
    if (urb.type != USBDEVFS_URB_TYPE_BULK || urb.buffer_length < 0 ||
        (urb.endpoint != kEndpointOut && urb.endpoint != kEndpointIn)) {
        return Complete(client, -1, EINVAL);
    }
    if (urb.buffer_length > 0) {
        u->buffer = Resolve(u->urb, offsetof(struct usbdevfs_urb, buffer),
                            static_cast<size_t>(urb.buffer_length));
        if (!u->buffer) return Complete(client, -1, EFAULT);
    }
    Node& n = *node;
    std::lock_guard lock(n.mutex);
    if (!n.plugged) return Complete(client, -1, ENODEV);
    if (urb.endpoint == kEndpointIn) {
        n.reads.push_back(std::move(u));
        return Complete(client, 0, 0);
    }
    // A write reaches the device at once and completes whole.
    bool leaves = false;
    if (n.splicer) {
        leaves = n.splicer->impl().Receive(u->buffer ? u->buffer->data : nullptr,
                                           static_cast<size_t>(u->length), Clock::now());
    }
    u->status = 0;
    u->actual = u->length;
    n.done.push_back(std::move(u));
    if (leaves) n.LeaveLocked();  // an Unplug fault: the write went through, then the device left
    Complete(client, 0, 0);
}

void Discard(Node& node, UMockdevIoctlClient* client) {
    // The argument is the URB's address itself, not a pointer to be resolved.
    gulong address = 0;
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::memcpy(&address, arg->data, std::min<size_t>(sizeof address, static_cast<size_t>(arg->data_len)));
    std::lock_guard lock(node.mutex);
    for (auto it = node.reads.begin(); it != node.reads.end(); ++it) {
        if ((*it)->client != client || (*it)->address != address) continue;
        (*it)->status = -ENOENT;
        node.done.push_back(std::move(*it));
        node.reads.erase(it);
        return Complete(client, 0, 0);
    }
    Complete(client, -1, EINVAL);
}

gboolean HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
    const std::shared_ptr<Node>& node = *static_cast<std::shared_ptr<Node>*>(data);
    Node& n = *node;
    const gulong request = umockdev_ioctl_client_get_request(client);
    {
        std::lock_guard lock(n.mutex);
        // Reaps still hand back what completed before the device left.
        if (!n.plugged && request != USBDEVFS_REAPURB && request != USBDEVFS_REAPURBNDELAY) {
            Complete(client, -1, ENODEV);
            return TRUE;
        }
    }
    switch (request) {
    case USBDEVFS_CONNECTINFO: {
        UMockdevIoctlData* d = Resolve(umockdev_ioctl_client_get_arg(client), 0,
                                       sizeof(struct usbdevfs_connectinfo));
        if (!d) {
            Complete(client, -1, EFAULT);
            return TRUE;
        }
        struct usbdevfs_connectinfo info{};
        info.devnum = static_cast<unsigned>(n.devnum);
        info.slow = 0;
        umockdev_ioctl_data_update(d, 0, reinterpret_cast<guint8*>(&info), sizeof info);
        g_object_unref(d);
        Complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_SETCONFIGURATION: {
        bool ok;
        const unsigned value = ArgAsUnsigned(client, &ok);
        std::lock_guard lock(n.mutex);
        if (!ok) Complete(client, -1, EFAULT);
        else if (n.failConfiguration) Complete(client, -1, n.failConfiguration);
        else if (value != n.configurationValue) Complete(client, -1, EINVAL);
        else Complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
        bool ok;
        const unsigned interface = ArgAsUnsigned(client, &ok);
        std::lock_guard lock(n.mutex);
        if (!ok) {
            Complete(client, -1, EFAULT);
        } else if (interface != 0) {
            Complete(client, -1, EINVAL);
        } else if (request == USBDEVFS_CLAIMINTERFACE) {
            if (n.failClaim || (n.claimant && n.claimant != client)) {
                Complete(client, -1, n.failClaim ? n.failClaim : EBUSY);
            } else {
                n.claimant = client;
                Complete(client, 0, 0);
            }
        } else if (n.claimant != client) {
            Complete(client, -1, EINVAL);
        } else {
            n.claimant = nullptr;
            Complete(client, 0, 0);
        }
        return TRUE;
    }
    case USBDEVFS_SUBMITURB:
        Submit(node, client);
        return TRUE;
    case USBDEVFS_DISCARDURB:
        Discard(n, client);
        return TRUE;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        UMockdevIoctlData* arg = Resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*));
        if (!arg) {
            Complete(client, -1, EFAULT);
            return TRUE;
        }
        Clock::time_point nextDue;
        if (!TryReap(n, client, arg, &nextDue)) Park(node, client, arg, request == USBDEVFS_REAPURB, nextDue);
        g_object_unref(arg);
        return TRUE;
    }
    default:  // USBDEVFS_IOCTL (a hub query) and everything a plain device does not do
        Complete(client, -1, ENOTTY);
        return TRUE;
    }
}

void ClientVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
    Node& n = **static_cast<std::shared_ptr<Node>*>(data);
    std::vector<std::unique_ptr<Urb>> dropped;  // released outside the lock
    std::lock_guard lock(n.mutex);
    if (n.claimant == client) n.claimant = nullptr;
    for (auto* list : {&n.reads, &n.done}) {
        for (auto it = list->begin(); it != list->end();) {
            if ((*it)->client == client) {
                dropped.push_back(std::move(*it));
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    }
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X", v);
        s += b;
    }
    return s;
}

// A vendor or product number as sysfs writes it: "03eb".
std::string HexId(uint16_t id) {
    char b[8];
    std::snprintf(b, sizeof b, "%04x", unsigned{id});
    return b;
}

// Device, configuration, interface and the two bulk endpoints, as the node's read() gives them.
std::vector<uint8_t> Descriptors(uint16_t vendor, uint16_t product, uint8_t configurationValue) {
    auto lo = [](unsigned v) { return static_cast<uint8_t>(v & 0xFF); };
    auto hi = [](unsigned v) { return static_cast<uint8_t>(v >> 8); };
    return {
        18, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 64, lo(vendor), hi(vendor), lo(product), hi(product),
        0x00, 0x01, 0, 0, 0, 1,                                    // device
        9, 0x02, 32, 0, 1, configurationValue, 0, 0x80, 50,        // configuration, 100 mA
        9, 0x04, 0, 0, 2, 0xFF, 0, 0, 0,                           // interface 0, vendor class
        7, 0x05, kEndpointOut, 0x02, 0x00, 0x02, 0,                // bulk OUT, 512 bytes
        7, 0x05, kEndpointIn, 0x02, 0x00, 0x02, 0,                 // bulk IN, 512 bytes
    };
}

}  // namespace

struct UsbfsBed::State {
    UMockdevTestbed* testbed = nullptr;
    std::string root;
    mutable std::mutex mutex;
    std::vector<int> nextDevnum;  // per bus
    // Each node's shared pointer lives here at a stable address: the handler's signals get it.
    std::map<int, std::unique_ptr<std::shared_ptr<Node>>> nodes;
    int nextId = 1;
    std::vector<std::thread> schedulers;
    // Guards `schedulers` against a restart's schedule, which comes from umockdev's thread;
    // `closed` once the bed's end has taken them to join.
    std::mutex schedulersMutex;
    bool closed = false;
    std::mutex scheduleMutex;
    std::condition_variable scheduleStop;
    bool stopSchedule = false;

    std::shared_ptr<Node> Find(int id) const {
        std::lock_guard lock(mutex);
        auto it = nodes.find(id);
        return it == nodes.end() ? nullptr : *it->second;
    }
};

UsbfsBed::UsbfsBed() : m_state(std::make_unique<State>()) {
    if (!PreloadActive())
        throw std::runtime_error(std::string("not running under ") + kUmockdevPreload);
    m_state->testbed = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(m_state->testbed);
    m_state->root = root;
    g_free(root);
    // Open to every user, so that a program run under another user id (a test of access) meets
    // the nodes as on a real system, where each node's own owner and mode decide.
    g_chmod(m_state->root.c_str(), 0755);
}

UsbfsBed::~UsbfsBed() {
    {
        std::lock_guard lock(m_state->scheduleMutex);
        m_state->stopSchedule = true;
    }
    m_state->scheduleStop.notify_all();
    std::vector<std::thread> schedulers;
    {
        std::lock_guard lock(m_state->schedulersMutex);
        m_state->closed = true;
        schedulers.swap(m_state->schedulers);
    }
    for (std::thread& scheduler : schedulers) scheduler.join();
    for (auto& [id, holder] : m_state->nodes) {
        Node& n = **holder;
        umockdev_testbed_detach_ioctl(m_state->testbed, n.devNode.c_str(), nullptr);
    }
    // The testbed's end stops its handler thread; only then may the nodes go.
    g_object_unref(m_state->testbed);
    for (auto& [id, holder] : m_state->nodes) {
        Node& n = **holder;
        g_signal_handlers_disconnect_by_data(n.handler, holder.get());
        g_object_unref(n.handler);
    }
}

int UsbfsBed::AddBus() {
    std::lock_guard lock(m_state->mutex);
    const int index = static_cast<int>(m_state->nextDevnum.size());
    m_state->nextDevnum.push_back(2);  // 1 is the root hub's number
    char dir[64];
    std::snprintf(dir, sizeof dir, "/dev/bus/usb/%03d", index + 1);
    g_mkdir_with_parents((m_state->root + dir).c_str(), 0755);
    return index;
}

int UsbfsBed::Plug(int bus, std::shared_ptr<Splicer> splicer, uint16_t vendor, uint16_t product,
                   uint8_t configurationValue, const std::string& port) {
    std::lock_guard lock(m_state->mutex);
    if (bus < 0 || static_cast<size_t>(bus) >= m_state->nextDevnum.size()) return -1;
    auto node = std::make_shared<Node>();
    node->bus = bus + 1;
    node->devnum = m_state->nextDevnum[static_cast<size_t>(bus)]++;
    char name[64];
    std::snprintf(name, sizeof name, "bus/usb/%03d/%03d", node->bus, node->devnum);
    node->devNode = std::string("/dev/") + name;
    node->nodeFile = m_state->root + node->devNode;
    const std::string portPath =
        port.empty() ? std::to_string(node->bus) + "-" + std::to_string(node->devnum) : port;
    const std::string sys = "/devices/vsplicer/usb" + std::to_string(node->bus) + "/" + portPath;
    node->sysPath = "/sys" + sys;
    node->configurationValue = configurationValue;
    if (splicer) splicer->impl().PowerCycle();
    node->splicer = std::move(splicer);
    // A device that was at this port before has left: its sysfs folder gives way to this one's.
    for (auto& [earlier, holder] : m_state->nodes) {
        if ((*holder)->sysPath == node->sysPath) umockdev_testbed_remove_device(m_state->testbed, node->sysPath.c_str());
    }

    const std::string record = "P: " + sys + "\nN: " + name + "=" +
                               Hex(Descriptors(vendor, product, configurationValue)) +
                               "\nE: DEVNAME=" + node->devNode + "\nE: SUBSYSTEM=usb\n" +
                               "E: DEVTYPE=usb_device\nA: busnum=" + std::to_string(node->bus) +
                               "\nA: devnum=" + std::to_string(node->devnum) + "\nA: idVendor=" + HexId(vendor) +
                               "\nA: idProduct=" + HexId(product) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(m_state->testbed, record.c_str(), &error)) {
        const std::string why = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error("cannot add the usbfs device: " + why);
    }
    const int id = m_state->nextId++;
    node->comeBack = [this, bus, splicer = node->splicer, port = portPath](std::chrono::milliseconds after,
                                                                            const PlugFailures& failures) {
        Schedule(bus, splicer, {{after, std::chrono::milliseconds(-1)}}, failures, port);
    };
    auto holder = std::make_unique<std::shared_ptr<Node>>(node);
    node->handler = umockdev_ioctl_base_new();
    g_signal_connect(node->handler, "handle-ioctl", reinterpret_cast<GCallback>(&HandleIoctl), holder.get());
    g_signal_connect(node->handler, "client-vanished", reinterpret_cast<GCallback>(&ClientVanished),
                     holder.get());
    if (!umockdev_testbed_attach_ioctl(m_state->testbed, node->devNode.c_str(), node->handler, &error)) {
        const std::string why = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error("cannot attach the usbfs handler: " + why);
    }
    // The preload connects every opener of the node to these sockets, which only root could
    // write to; the node file's own mode is what grants or refuses a user, as on a real system.
    g_chmod((m_state->root + "/ioctl" + node->devNode).c_str(), 0777);
    g_chmod((m_state->root + "/ioctl/_default").c_str(), 0777);
    m_state->nodes.emplace(id, std::move(holder));
    return id;
}

void UsbfsBed::Unplug(int id) {
    if (auto n = m_state->Find(id)) {
        std::lock_guard lock(n->mutex);
        n->LeaveLocked();
    }
}

void UsbfsBed::FailConfiguration(int id, int error) {
    if (auto n = m_state->Find(id)) {
        std::lock_guard lock(n->mutex);
        n->failConfiguration = error;
    }
}

void UsbfsBed::FailClaim(int id, int error) {
    if (auto n = m_state->Find(id)) {
        std::lock_guard lock(n->mutex);
        n->failClaim = error;
    }
}

void UsbfsBed::Schedule(int bus, std::shared_ptr<Splicer> splicer, std::vector<PresenceWindow> windows,
                        const PlugFailures& failures, const std::string& port) {
    State& s = *m_state;
    std::lock_guard threads(s.schedulersMutex);
    if (s.closed) return;
    s.schedulers.emplace_back([this, &s, bus, splicer, windows, failures, port] {
        const auto start = Clock::now();
        std::unique_lock lock(s.scheduleMutex);
        int id = -1;
        for (const PresenceWindow& w : windows) {
            if (s.scheduleStop.wait_until(lock, start + w.from, [&] { return s.stopSchedule; })) break;
            if (id < 0) {
                try {
                    id = Plug(bus, splicer, 0x03EB, 0x6124, 1, port);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "vsplicer usbfs schedule: %s\n", e.what());
                    break;
                }
                FailConfiguration(id, failures.configuration);
                FailClaim(id, failures.claim);
            }
            if (w.until.count() < 0) break;  // for good
            if (s.scheduleStop.wait_until(lock, start + w.until, [&] { return s.stopSchedule; })) break;
            Unplug(id);
            id = -1;
        }
    });
}

int UsbfsBed::PendingReads(int id) const {
    auto n = m_state->Find(id);
    if (!n) return 0;
    std::lock_guard lock(n->mutex);
    return static_cast<int>(n->reads.size());
}

bool UsbfsBed::Plugged(int id) const {
    auto n = m_state->Find(id);
    if (!n) return false;
    std::lock_guard lock(n->mutex);
    return n->plugged;
}

std::string UsbfsBed::DeviceNode(int id) const {
    auto n = m_state->Find(id);
    return n ? n->devNode : std::string();
}

void ApplyConfig(UsbfsBed& bed, const Config& config, std::vector<std::string>* problems,
                 std::vector<std::pair<std::string, std::shared_ptr<Splicer>>>* splicers) {
    auto unsupported = [&](bool given, const char* option, const char* why) {
        if (given && problems) problems->push_back(std::string(option) + " has no meaning on usbfs nodes (" + why + "), ignored");
    };
    unsupported(config.failures.open != 0, "fail_open", "root opens any node");
    unsupported(config.reportAtExit, "report_at_exit", "the kernel closes a program's files when it ends");
    unsupported(!config.replayFile.empty(), "replay", "only the drop-in library replays");
    for (const SplicerConfig& further : config.more) {
        unsupported(further.failures.open != 0, "fail_open", "root opens any node");
        unsupported(!further.replayFile.empty(), "replay", "only the drop-in library replays");
    }
    for (int i = 0; i < config.BusCount(); ++i) bed.AddBus();
    if (config.otherDevice) bed.Plug(config.bus, nullptr, 0x03EB, 0x6125, 1, config.OtherDevicePort());
    for (SplicerConfig model : config.Splicers()) {
        model.replayFile.clear();
        const int onBus = PortBus(model.port) - 1;
        std::shared_ptr<Splicer> splicer = MakeSplicer(model);
        if (splicers) splicers->emplace_back(Config::ReportName(model), splicer);
        if (!model.present.empty()) {
            bed.Schedule(onBus, std::move(splicer), model.present, model.failures, model.port);
            continue;
        }
        const int id = bed.Plug(onBus, std::move(splicer), 0x03EB, 0x6124, 1, model.port);
        bed.FailConfiguration(id, model.failures.configuration);
        bed.FailClaim(id, model.failures.claim);
    }
}

bool PreloadActive() {
    // Loaded at start (not merely named in LD_PRELOAD): only then are its wrappers in place.
    void* preload = dlopen(kUmockdevPreload, RTLD_NOW | RTLD_NOLOAD);
    if (preload == nullptr) return false;
    dlclose(preload);
    return true;
}

bool RelaunchPreloaded(char** argv, std::string* error) {
    constexpr const char* kGuard = "TESSALY_USBFS_RELAUNCHED";  // stops a restart loop
    if (PreloadActive()) {
        unsetenv(kGuard);
        return true;
    }
    if (std::getenv(kGuard)) {
        if (error) *error = std::string(kUmockdevPreload) + " did not load (is umockdev installed?)";
        return false;
    }
    setenv(kGuard, "1", 1);
    const char* current = std::getenv("LD_PRELOAD");
    std::string preload = kUmockdevPreload;
    if (current && *current) preload += std::string(":") + current;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // The preload comes before a sanitizer's runtime in the load order; tell ASan that is fine.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asanOptions = "verify_asan_link_order=0";
    if (asan && *asan) asanOptions = std::string(asan) + ":" + asanOptions;
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    execv("/proc/self/exe", argv);
    if (error) *error = std::string("cannot restart under ") + kUmockdevPreload + ": " + std::strerror(errno);
    return false;
}

}  // namespace vsplicer
