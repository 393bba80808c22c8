// The virtual splicer behind emulated usbfs device nodes: a umockdev testbed whose
// /dev/bus/usb nodes are answered by the same device model (Splicer) that the drop-in library
// uses, so that the system's own libusb-0.1.so.4 runs against it unchanged and the tests see
// how the real library enumerates, times out and fails. Everything that talks to the nodes,
// this process included, must run under LD_PRELOAD=libumockdev-preload.so.0
// (RelaunchPreloaded arranges it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vsplicer/vsplicer.h"

namespace vsplicer {

inline constexpr const char* kUmockdevPreload = "libumockdev-preload.so.0";

// True when the umockdev preload is loaded in this process.
bool PreloadActive();

// When this process does not run under the umockdev preload, starts it again (same program,
// same arguments) with the preload in LD_PRELOAD and returns only if that fails, with the
// reason in `error`. Returns true at once when the preload is already active.
bool RelaunchPreloaded(char** argv, std::string* error);

class UsbfsBed {
public:
    // Creates the testbed (its folder goes into UMOCKDEV_DIR, which children inherit).
    // Throws std::runtime_error when the preload is not active.
    UsbfsBed();
    ~UsbfsBed();
    UsbfsBed(const UsbfsBed&) = delete;
    UsbfsBed& operator=(const UsbfsBed&) = delete;

    // Adds the bus folder /dev/bus/usb/<n>, n counting from 1; returns its index (from 0).
    int AddBus();
    // Plugs a device onto a bus under the bus's next device number (numbers are never reused,
    // as in the kernel), at port path `port` (empty: "<bus>-<device number>"), which names its
    // sysfs folder (/sys/bus/usb/devices/<port>, with busnum and devnum). A null splicer
    // swallows writes and never answers. Returns an id for the calls below, or -1 when there
    // is no such bus.
    int Plug(int bus, std::shared_ptr<Splicer> splicer, uint16_t vendor = 0x03EB,
             uint16_t product = 0x6124, uint8_t configurationValue = 1, const std::string& port = {});
    // Takes the device off the bus: its reads in flight complete with -ESHUTDOWN and no data,
    // its node goes, and every later request on a file still open fails with ENODEV.
    void Unplug(int id);
    // Makes SETCONFIGURATION / CLAIMINTERFACE fail with `error`; 0: succeed again.
    void FailConfiguration(int id, int error);
    void FailClaim(int id, int error);
    // Puts the splicer on `bus` at `port` during each window, counted from now, in real time
    // (a thread of the bed per schedule plugs and unplugs it); each plug opens with `failures`
    // (an open failure cannot be had on usbfs and is ignored).
    void Schedule(int bus, std::shared_ptr<Splicer> splicer, std::vector<PresenceWindow> windows,
                  const PlugFailures& failures = {}, const std::string& port = {});

    // Reads submitted and not yet completed: lets a test unplug in the middle of a read
    // without guessing at timing.
    int PendingReads(int id) const;
    // False once the device has left, by Unplug or by an Unplug fault of its splicer.
    bool Plugged(int id) const;
    // The device node's path as the program sees it, e.g. /dev/bus/usb/001/002.
    std::string DeviceNode(int id) const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Builds what `config` describes (buses, the other device, the splicers, their schedules) on an
// empty bed. Options that have no meaning on usbfs add a line to `problems`: `fail_open`
// (root opens any node), `report_at_exit` (the kernel closes a program's files at its exit,
// so what it left open cannot be told). Reads wait out their time-out here in any case, as
// `wait_reads` asks of the drop-in.
// With `splicers`, each splicer built goes there by its report name (Config::ReportName).
void ApplyConfig(UsbfsBed& bed, const Config& config, std::vector<std::string>* problems,
                 std::vector<std::pair<std::string, std::shared_ptr<Splicer>>>* splicers = nullptr);

}  // namespace vsplicer
