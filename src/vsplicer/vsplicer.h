// The virtual splicer: an imitation of the fusion splicer and of the USB bus it sits on, behind
// the libusb 0.1 C API. Tests drive it in-process through this header; built as a drop-in
// libusb-0.1.so.4 (see usb_exports.cpp) it lets the real programs run with no hardware.
#pragma once

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/libusb0.h"

namespace vsplicer {

// What the device says about itself in the 42-byte identity block.
struct Identity {
    uint8_t marker = 0xE8;
    uint8_t model = 0x1F;
    std::string serial = "AB1234";  // at most 24 bytes; exactly 24 leaves no NUL in the field
    uint32_t version = 210;
    std::array<uint8_t, 12> extra{};
    // Length L the device announces for the identity object; -1 means "the block's 42 bytes".
    int32_t declaredLength = -1;
};

// A fault armed on one reply or exchange. Replies are counted from 1, starting at the first
// reply the device produces after the fault was armed; exchanges likewise (one exchange = one
// request written to the device, zero-length and malformed ones included). A reply suppressed
// by NoReply still counts, and so does an acknowledgement re-queued by a zero-length write.
// Several faults may be armed on one reply; each fires once. `at` below 1 counts as 1.
struct Fault {
    enum class Kind {
        BadChecksum,  // last byte of the reply flipped
        ShortReply,   // reply cut to `length` bytes
        LongReply,    // `length` extra bytes appended after the checksum (never checksum-clean)
        NoReply,      // nothing delivered: the read times out at once (no real waiting)
        WrongEcho,    // echoed block number replaced by `value`; checksum kept valid
        BadLength,    // header reply announces L = `value`; checksum kept valid; other replies untouched
        WrongCommand, // command byte replaced by `value`; checksum kept valid
        Unplug,       // device leaves right after exchange `at` (handled; its reply is lost)
    };
    Kind kind;
    int at = 1;
    int length = 0;
    int32_t value = 0;
};

// One firmware file as the device received it through command 2.
struct ReceivedFirmware {
    uint8_t kind = 0;       // kind code from the start packet (0xAB..0xAF)
    uint32_t size = 0;      // size announced in the start packet
    std::vector<uint8_t> data;
    bool complete = false;  // all announced bytes arrived
};

// A restart after an upload, as the splicer makes one to start its new firmware: once it has
// acknowledged the last block of its `files`-th complete firmware file since it was plugged, and
// the host has read that acknowledgement, it leaves the bus; `after` later it is back at the same
// port (under a new device number) with the identity the fields given here change. `after`
// below 0: it never restarts.
struct Restart {
    std::chrono::milliseconds after{-1};
    int files = 1;
    std::optional<uint32_t> version;
    std::optional<std::string> serial;
    std::optional<uint8_t> model;
};

class Splicer {
public:
    Splicer();
    ~Splicer();
    Splicer(const Splicer&) = delete;
    Splicer& operator=(const Splicer&) = delete;

    // --- what the device holds ---
    void SetIdentity(const Identity& id);
    Identity GetIdentity() const;
    // History export file: 8-byte header ("HIST", record count uint32 LE) followed by plausible
    // CSV records, exactly `bytes` long (below 8 bytes: a cut header; larger than 5 MiB is
    // allowed). 0 means "no export file": the header reply announces L = 0.
    void SetHistorySize(size_t bytes);
    void SetHistoryFile(std::vector<uint8_t> exportFile);  // used as given, header included
    std::vector<uint8_t> HistoryFile() const;
    // Splice images 1..500, all of this size; a missing image announces L = 0.
    void SetImageSize(uint16_t width, uint16_t height);
    void RemoveImage(uint32_t number);
    std::vector<uint8_t> ImageObject(uint32_t number) const;  // W, H, then B,G,R rows; empty when missing
    // Last model code written with command 1 (payload 05, index); -1 before any write.
    int ModelCode() const;
    std::vector<ReceivedFirmware> ReceivedFiles() const;

    // --- behaviour of the wire ---
    void Arm(const Fault& fault);
    void ClearFaults();
    void SetLatency(std::chrono::nanoseconds perExchange);  // exact: spins, never oversleeps
    // When set, a read with nothing queued waits out its time-out (or until a reply is queued,
    // or the device leaves) instead of failing at once, as a stalled device makes it do.
    void SetWaitingReads(bool wait);
    // The acknowledgement of every start packet (block 0) becomes readable this much later
    // than the latency says: a splicer erasing its flash before it answers. A read whose
    // time-out ends first fails with -ETIMEDOUT and leaves the acknowledgement queued.
    void SetStartAckDelay(std::chrono::nanoseconds delay);
    // After acknowledging block `block` of a firmware file (0: its start packet) the splicer
    // answers nothing more, zero-length packets included, until it is plugged again; -1: off.
    void SetSilentAfterBlock(int block);
    // See Restart; the count of complete files starts again at each plug.
    void SetRestart(const Restart& restart);
    // Every request the host wrote, as written (zero-length packets included as empty vectors).
    // Kept until ClearRequests: a very long run may want to clear it now and then.
    std::vector<std::vector<uint8_t>> Requests() const;
    void ClearRequests();
    // From now on every reply is the one recorded in the capture at `path` for the matching
    // request (replay.h); the device model is left out. False, with `error`, when the capture
    // cannot be read: the splicer then answers nothing.
    bool LoadReplay(const std::string& path, std::string* error);

    // --- used by the virtual bus; not for tests ---
    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// A span of time after Bus::Schedule, in milliseconds: [from, until); until < 0: for ever.
struct PresenceWindow {
    std::chrono::milliseconds from{0};
    std::chrono::milliseconds until{-1};
    bool operator==(const PresenceWindow&) const = default;
};

// errno values with which opening a device fails; 0: that step succeeds.
struct PlugFailures {
    int open = 0;
    int configuration = 0;
    int claim = 0;
};

// The virtual bus: buses in list order, each with devices in list order. Thread-safe: tests
// plug and unplug from one thread while the program under test polls from others.
class Bus {
public:
    static Bus& Instance();

    // Removes every bus and device; handles still open become dead (reads/writes fail).
    void Reset();
    // Adds a bus at the end of the bus list; returns its index.
    int AddBus();
    // Plugs a device onto a bus (at the end of its device list). The splicer is shared so that a
    // test can keep talking to it; a null splicer is a device that swallows writes and never
    // answers. Vendor/product default to the splicer's 0x03EB/0x6124. Plugs and unplugs show
    // in the bus lists at the next usb_find_devices; an unplug kills open handles at once.
    // Returns an id for Unplug, or -1 when there is no such bus.
    // `port` is the device's port path ("1-2", see SplicerConfig::port); empty: the lowest port
    // of the bus's root hub that no plugged or scheduled device holds.
    int Plug(int bus, std::shared_ptr<Splicer> splicer, uint16_t vendor = 0x03EB,
             uint16_t product = 0x6124, uint8_t configurationValue = 1, const std::string& port = {});
    void Unplug(int deviceId);
    // Puts the splicer (as the splicer's vendor and product) on `bus` during each window,
    // counted from now; the plugs and unplugs happen when the program next searches the bus
    // or transfers. Each plug opens with `failures`. Reset ends the schedule.
    // Each plug is at `port` (empty: a free port of the bus's root hub, chosen now).
    void Schedule(int bus, std::shared_ptr<Splicer> splicer, std::vector<PresenceWindow> windows,
                  const PlugFailures& failures = {}, const std::string& port = {});
    // Makes usb_open (errno `error`; 0: succeed again), usb_set_configuration or
    // usb_claim_interface (-error) fail for this device.
    void FailOpen(int deviceId, int error);
    void FailConfiguration(int deviceId, bool fail, int error = EBUSY);
    void FailClaim(int deviceId, bool fail, int error = EBUSY);

    // The port path of a plugged device; empty when it is not plugged.
    std::string PortOf(int deviceId) const;
    // From now on each plugged device has a folder <root>/bus/usb/devices/<port path> holding
    // the files busnum and devnum, as Linux's sysfs has, gone at its unplug: the program's port
    // lookup reads it there (TESSALY_SYSFS names the root). Empty: no such tree (the default).
    void MirrorSysfs(const std::string& root);

    // Counters for tests of the link's bookkeeping.
    int OpenHandles() const;     // handles opened and not closed
    int ClaimedInterfaces() const;
    int ReleaseCalls() const;
    // At process exit, one line on stderr with the open handles and claimed interfaces, so
    // that a test from outside can see whether the program closed its link.
    void ReportAtExit(bool report);
    // At process exit, one line on stderr for this splicer (RequestsReport), so that a test from
    // outside can see what each of several splicers was sent. Reset forgets them.
    void ReportRequestsAtExit(std::string name, std::shared_ptr<Splicer> splicer);
};

// "TESSALY_VSPLICER: at exit: <name>: <n> requests", the line report_requests prints for each
// splicer (without its newline); `name` is "splicer <serial> at <port>".
std::string RequestsReport(const std::string& name, const Splicer& splicer);

// One splicer of TESSALY_VSPLICER (one group of its options; syntax in README.md).
struct SplicerConfig {
    bool splicer = false;         // this group puts a splicer on the bus
    // Its USB port path, as Linux's sysfs names it ("1-2", "1-3.2"): the bus number, then the
    // port at each hub from the root hub down. Empty: the lowest port of the last bus's root
    // hub that no other device of the configuration names.
    std::string port;
    Identity identity;
    size_t historyBytes = 65536;
    uint16_t imageWidth = 320;
    uint16_t imageHeight = 240;
    std::vector<uint32_t> missingImages;  // missing_images=: images the splicer does not hold
    std::chrono::nanoseconds latency{0};
    std::chrono::nanoseconds startAckDelay{0};
    int silentAfterBlock = -1;
    std::vector<Fault> faults;    // unplug_after=<k> arrives here as an Unplug fault
    std::vector<PresenceWindow> present;  // empty: plugged from the start, for good
    bool waitingReads = false;
    PlugFailures failures;
    std::string replayFile;       // replay=<file>: the splicer serves this recorded trace
    Restart restart;              // restart_after_upload and the restart_* identity
};

// What TESSALY_VSPLICER asks for: the bus-wide options and the first group's splicer, which
// is where the one-splicer text puts everything; each further group (after a ';') in `more`.
struct Config : SplicerConfig {
    int bus = 0;                  // buses 0..bus exist; a splicer without a port sits on the last one
    bool otherDevice = false;     // vendor 0x03EB, product 0x6125, plugged before the splicers
    bool reportAtExit = false;
    bool reportRequests = false;  // report_requests: each splicer's RequestsReport at exit
    std::chrono::milliseconds initDelay{0};  // the first usb_init takes this long
    std::vector<SplicerConfig> more;

    // Every group that puts a splicer on the bus, in order, each with its port filled in.
    std::vector<SplicerConfig> Splicers() const;
    // The name RequestsReport gives each of them: "splicer <serial> at <port>".
    static std::string ReportName(const SplicerConfig& splicer);
    // The port other_device takes ("" when there is none).
    std::string OtherDevicePort() const;
    // The number of buses the configuration needs: at least bus + 1, and every port's bus.
    int BusCount() const;
};

// A port path's bus number (from 1), or 0 when `port` is not one ("<bus>-<port>[.<port>...]").
int PortBus(std::string_view port);

// Parses the variable's text. Each option it cannot use is skipped and described by one line
// in `problems`; the rest still counts.
Config ParseConfig(std::string_view text, std::vector<std::string>* problems);
// The splicer `config` describes, its faults armed; where it is plugged is the caller's. Every
// front builds its splicer here, so an option works the same behind each.
std::shared_ptr<Splicer> MakeSplicer(const SplicerConfig& config);
// Resets the bus and builds what `config` describes.
void ApplyConfig(const Config& config);

// Reads the configuration of the drop-in library from the environment variable
// TESSALY_VSPLICER and sets up the bus accordingly (see README), printing one line to stderr
// per bad option. Called by the drop-in library's usb_init; calling it again with the
// variable unchanged does nothing, so handles and device records survive a second usb_init.
void ConfigureFromEnvironment();

// The libusb 0.1 functions the program uses, implemented on the virtual bus. The drop-in
// library exports them under their C names; tests call them through a function table.
void usb_init();
int usb_find_busses();
int usb_find_devices();
struct usb_bus* usb_get_busses();
usb_dev_handle* usb_open(struct usb_device* dev);
int usb_close(usb_dev_handle* dev);
int usb_set_configuration(usb_dev_handle* dev, int configuration);
int usb_claim_interface(usb_dev_handle* dev, int interface);
int usb_release_interface(usb_dev_handle* dev, int interface);
int usb_bulk_write(usb_dev_handle* dev, int ep, const char* bytes, int size, int timeout);
int usb_bulk_read(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout);
// Helpers for the drop-in's extras: the device record behind a handle (null for null), and
// the text of the last error this thread met.
struct usb_device* DeviceOfHandle(usb_dev_handle* dev);
const char* LastErrorText();

}  // namespace vsplicer
