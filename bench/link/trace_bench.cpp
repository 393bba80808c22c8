// What the USB trace costs: a 5 MiB history download at 125 us per exchange with the trace on
// (its records written to the file while the splicer works on each reply) against the same
// download with it off, in alternating runs over one link; the ratio of the medians of elapsed time is the figure (1.00:
// the trace costs nothing the wire does not already), and the ratio of the median intervals
// from one accepted data reply to the next, which a busy machine's preemption does not inflate.
// Then the same pair at zero latency: the time the trace adds to each exchange. Also the trace's
// size per MiB of data.
// The trace is written into the folder given (default: the temporary folder), then removed.
// Usage: link_trace_bench [runs] [folder]   (default 7 runs of each)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "link/read_transfer.h"
#include "link/usb_trace.h"
#include "virtual_usb.h"

namespace {

using tessaly::testing::DataReplyStamps;
using tessaly::testing::Median;

using Clock = std::chrono::steady_clock;
constexpr size_t kHistoryBytes = 5 * 1024 * 1024;
constexpr auto kLatency = std::chrono::microseconds(125);

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::filesystem::path folder = argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
    const std::string trace = (folder / ("link_trace_bench-" + std::to_string(::getpid()) + ".pcap")).string();

    auto& bus = vsplicer::Bus::Instance();
    bus.Reset();
    bus.AddBus();
    auto splicer = std::make_shared<vsplicer::Splicer>();
    splicer->SetHistorySize(kHistoryBytes);
    splicer->SetLatency(kLatency);
    bus.Plug(0, splicer);

    // The recording table passes calls straight on while no trace is open, so one link serves
    // both: the trace is opened before a traced run and closed after it.
    std::string error;
    const tessaly::UsbApi* traced = tessaly::StartUsbTrace(tessaly::testing::VirtualUsb(), trace, &error);
    if (traced == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", trace.c_str(), error.c_str());
        return 1;
    }
    tessaly::StopUsbTrace();
    tessaly::CLibUSB plain(tessaly::testing::VirtualUsb());
    tessaly::CLibUSB recorded(*traced);
    plain.Init();
    std::vector<uint8_t> buffer(kHistoryBytes);
    const size_t exchanges = 1 + (kHistoryBytes + 503) / 504;

    std::vector<double> intervalsOff, intervalsOn;
    auto download = [&](tessaly::CLibUSB& link, std::vector<double>* intervals = nullptr) {
        if (link.OpenDevice(link.FindDevice()) == nullptr) return -1.0;
        DataReplyStamps stamps;
        stamps.at.reserve(exchanges);
        const auto start = Clock::now();
        const auto r = tessaly::RunReadTransfer(link, tessaly::kHistoryRead, 0, buffer, &stamps);
        for (size_t i = 1; intervals && i < stamps.at.size(); ++i)
            intervals->push_back(std::chrono::duration<double, std::micro>(stamps.at[i] - stamps.at[i - 1]).count());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        link.CloseDevice();
        return r.status == tessaly::TransferStatus::Ok ? seconds : -1.0;
    };

    std::vector<double> off, on, offFast, onFast;
    uintmax_t traceBytes = 0;
    for (int run = 0; run < runs; ++run) {
        splicer->SetLatency(std::chrono::nanoseconds(0));
        offFast.push_back(download(plain));
        tessaly::StartUsbTrace(tessaly::testing::VirtualUsb(), trace, &error);
        onFast.push_back(download(recorded));
        tessaly::StopUsbTrace();
        splicer->SetLatency(kLatency);
        const double a = download(plain, &intervalsOff);
        tessaly::StartUsbTrace(tessaly::testing::VirtualUsb(), trace, &error);
        const double b = download(recorded, &intervalsOn);
        tessaly::StopUsbTrace();
        traceBytes = std::filesystem::file_size(trace);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "download failed\n");
            std::filesystem::remove(trace);
            return 1;
        }
        off.push_back(a);
        on.push_back(b);
    }
    std::filesystem::remove(trace);

    const double wire = static_cast<double>(exchanges) * std::chrono::duration<double>(kLatency).count();
    std::printf("5 MiB history download, %zu exchanges at 125 us, %d runs each, alternated\n", exchanges, runs);
    std::printf("trace off: median %.3f s (%.4f x exchanges x latency)\n", Median(off), Median(off) / wire);
    std::printf("trace on:  median %.3f s (%.4f x exchanges x latency)\n", Median(on), Median(on) / wire);
    std::printf("on / off: %.4f\n", Median(on) / Median(off));
    std::printf("median interval between data replies: off %.2f us, on %.2f us, on / off %.4f\n",
                Median(intervalsOff), Median(intervalsOn), Median(intervalsOn) / Median(intervalsOff));
    std::printf("zero latency: off %.3f s, on %.3f s: the trace adds %.2f us per exchange (%.2f%% of 125 us)\n",
                Median(offFast), Median(onFast), (Median(onFast) - Median(offFast)) * 1e6 / static_cast<double>(exchanges),
                (Median(onFast) - Median(offFast)) * 1e8 / static_cast<double>(exchanges) / 125.0);
    std::printf("trace size: %ju bytes, %.2f MiB per MiB of history (open, claim and close included)\n", traceBytes,
                static_cast<double>(traceBytes) / static_cast<double>(kHistoryBytes));
    return 0;
}
