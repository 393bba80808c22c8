// What the system's libusb-0.1.so.4 costs on top of the drop-in: the same 5 MiB history
// download (the read transfer, zero device latency) through the drop-in library and through
// the real library against the emulated usbfs node, alternated in one run. The usbfs figure
// includes umockdev's relaying of each request to its handler thread, so the ratio is an upper
// bound on the real library's own overhead.
// Usage: usbfs_history_bench [runs]   (default 3; medians and their ratio are shown)
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/lib_usb.h"
#include "link/read_transfer.h"
#include "link/usb_api.h"
#include "vsplicer/usbfs_bed.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kHistoryBytes = 5 * 1024 * 1024;

template <typename Fn>
bool Bind(void* library, const char* name, Fn*& slot) {
    slot = reinterpret_cast<Fn*>(dlsym(library, name));
    return slot != nullptr;
}

// The drop-in library's table, loaded from its file beside the system library's.
bool LoadDropIn(tessaly::UsbApi& a, std::string& error) {
    void* lib = dlopen(VSPLICER_DROPIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        error = dlerror();
        return false;
    }
    const bool ok = Bind(lib, "usb_init", a.init) && Bind(lib, "usb_find_busses", a.find_busses) &&
                    Bind(lib, "usb_find_devices", a.find_devices) && Bind(lib, "usb_get_busses", a.get_busses) &&
                    Bind(lib, "usb_open", a.open) && Bind(lib, "usb_set_configuration", a.set_configuration) &&
                    Bind(lib, "usb_claim_interface", a.claim_interface) &&
                    Bind(lib, "usb_release_interface", a.release_interface) && Bind(lib, "usb_close", a.close) &&
                    Bind(lib, "usb_bulk_write", a.bulk_write) && Bind(lib, "usb_bulk_read", a.bulk_read);
    if (!ok) error = "the drop-in lacks a libusb function";
    return ok;
}

// Seconds for one whole download, or a negative number when it failed.
double Download(tessaly::CLibUSB& link, std::vector<uint8_t>& buffer) {
    const auto start = Clock::now();
    const auto r = tessaly::RunReadTransfer(link, tessaly::kHistoryRead, 0, buffer);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r.status == tessaly::TransferStatus::Ok && r.received == kHistoryBytes ? seconds : -1.0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!vsplicer::RelaunchPreloaded(argv, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    tessaly::UsbApi dropInApi{};
    if (!LoadDropIn(dropInApi, error)) {
        std::fprintf(stderr, "cannot load the drop-in: %s\n", error.c_str());
        return 1;
    }
    setenv("TESSALY_VSPLICER", ("splicer,history=" + std::to_string(kHistoryBytes)).c_str(), 1);
    tessaly::CLibUSB dropIn(dropInApi);
    dropIn.Init();

    setenv(tessaly::kUsbLibraryVariable, TESSALY_SYSTEM_LIBUSB, 1);
    const tessaly::UsbApi* systemApi = tessaly::LoadUsbLibrary(&error);
    if (systemApi == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    vsplicer::UsbfsBed bed;
    bed.AddBus();
    auto splicer = std::make_shared<vsplicer::Splicer>();
    splicer->SetHistorySize(kHistoryBytes);
    bed.Plug(0, splicer);
    tessaly::CLibUSB real(*systemApi);
    real.Init();

    if (!dropIn.OpenDevice(dropIn.FindDevice()) || !real.OpenDevice(real.FindDevice())) {
        std::fprintf(stderr, "cannot open the splicer on both fronts\n");
        return 1;
    }
    std::vector<uint8_t> buffer(kHistoryBytes);
    std::vector<double> viaDropIn, viaReal;
    for (int run = 0; run < runs; ++run) {
        viaDropIn.push_back(Download(dropIn, buffer));
        viaReal.push_back(Download(real, buffer));
        if (viaDropIn.back() < 0 || viaReal.back() < 0) {
            std::fprintf(stderr, "a download failed\n");
            return 1;
        }
    }
    const double d = Median(viaDropIn), r = Median(viaReal);
    std::printf("5 MiB history download, %d runs each, alternated\n", runs);
    std::printf("drop-in library:          median %.3f s\n", d);
    std::printf("system libusb over usbfs: median %.3f s\n", r);
    std::printf("ratio system / drop-in:   %.1f\n", r / d);
    return 0;
}
