// CPU time of the idle connection monitor: the real monitor (2 s polls, 100 ms steps) on its
// own thread against the in-process virtual splicer, once with no splicer on the bus and once
// with one attached and identified. The figure is the monitor thread's CPU time over the
// wall time, as a share of one core (target: below 0.5%). The virtual bus is cheaper to search
// than a kernel's, so this is the host's own share; a real bus search adds its system time.
// Usage: link_monitor_bench [seconds]   (default 20 per case)
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "link/connection.h"
#include "virtual_usb.h"

namespace {

class QuietSink final : public tessaly::StatusSink {
public:
    void SetIcon(Icon) override {}
    void SetText(const std::string&) override {}
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Figures {
    double cpuSeconds;
    double wallSeconds;
};

Figures Measure(bool attached, int seconds) {
    auto& bus = vsplicer::Bus::Instance();
    bus.Reset();
    bus.AddBus();
    if (attached) bus.Plug(0, std::make_shared<vsplicer::Splicer>());
    tessaly::CLibUSB link(tessaly::testing::VirtualUsb());
    link.Init();
    tessaly::DeviceIdentity identity;
    QuietSink sink;
    tessaly::CConnectionMonitor monitor(link, identity, sink);
    tessaly::StopToken stop;
    std::atomic<double> cpu{0};
    const auto start = std::chrono::steady_clock::now();
    std::thread thread([&] {
        const double before = ThreadCpuSeconds();
        monitor.Run(stop);
        cpu = ThreadCpuSeconds() - before;
    });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop.RequestStop();
    thread.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (attached != identity.Identified()) std::fprintf(stderr, "unexpected connection state\n");
    bus.Reset();
    return {cpu.load(), wall};
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::printf("idle connection monitor, %d s per case (real 2 s polls, 100 ms steps)\n", seconds);
    std::printf("%-18s %12s %10s %14s\n", "case", "cpu ms", "wall s", "% of one core");
    for (bool attached : {false, true}) {
        const Figures f = Measure(attached, seconds);
        std::printf("%-18s %12.3f %10.2f %13.4f%%\n", attached ? "splicer attached" : "no splicer",
                    f.cpuSeconds * 1e3, f.wallSeconds, 100.0 * f.cpuSeconds / f.wallSeconds);
    }
    std::printf("target: below 0.5%% of one core\n");
    return 0;
}
