// What the progress display costs a history download, measured against the in-process virtual
// splicer with the History page offscreen:
//  1. At zero latency, a 5 MiB download through the page (drawing and presenting) against the
//     same download through the procedure with drawing switched off, runs interleaved; the ratio
//     of the medians. The save dialog is cancelled in both, so only the download is measured.
//  2. At 125 us per exchange, through the page: elapsed / (exchanges x latency).
//  3. The peak memory a download adds (VmHWM, reset before it).
//  4. Input latency during the download at 125 us per exchange, through the page (its worker
//     downloading, the window thread free): an event posted to the window thread every 2 ms
//     from another thread, the delay until the window thread handles it; p50 and p99.
// Usage: history_receive_bench [runs]   (default 21)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>

#include "bench_figures.h"
#include "input_latency.h"
#include "window/shell/profile_app.h"
#include "history/receive.h"
#include "window/history_page/tab_history.h"
#include "virtual_usb.h"

namespace {

using tessaly::bench::LatencyProbe;
using tessaly::bench::Percentile;
using tessaly::bench::StampPoster;

using tessaly::testing::Median;

using Steady = std::chrono::steady_clock;
using namespace tessaly::history;
constexpr size_t kHistoryBytes = 5 * 1024 * 1024 - 1024;  // fits the receive buffer
const size_t kExchanges = 1 + (kHistoryBytes + 503) / 504;

// Drawing switched off; the dialog is cancelled.
struct Silent : tessaly::JobObserver, ReceiveUi, SettingsStore, tessaly::history::Clock {
    void ShowError(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    std::optional<tessaly::history::SaveTarget> AskSavePath(const std::string&, const tessaly::history::FileFilter&) override {
        return std::nullopt;
    }
    std::string GetProfileString(const std::string&, const std::string&) override { return {}; }
    bool WriteProfileString(const std::string&, const std::string&, const std::string&) override { return true; }
    std::tm LocalNow() override { return {}; }
};

double StatusMib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::string(field).size()) / 1024.0;
    return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    tessaly::app::CProfileApp app(qtArgc, argv);

    tessaly::testing::AttachedSplicer s;
    s.splicer->SetHistorySize(kHistoryBytes);
    Silent silent;
    const ReceiveHost silentHost{silent, silent, silent, silent, {}};

    // 3. Peak memory, before the page exists.
    ResetPeak();
    const double before = StatusMib("VmHWM:");
    if (Receive(ReceiveMode::History, &s.link, silentHost).outcome != ReceiveOutcome::Cancelled) return 1;
    const double peak = StatusMib("VmHWM:");

    tessaly::CDialogTabHistory page(&s.link, nullptr);
    page.SetSaveDialog([](const QString&, const QString&) { return std::optional<QString>(); });
    page.SetMessageBox([](const QString& text) { std::fprintf(stderr, "error: %s\n", qPrintable(text)); });
    page.resize(600, 300);
    page.show();
    QCoreApplication::processEvents();

    auto timed = [&](auto&& run) {
        s.splicer->ClearRequests();  // the splicer's record of requests must not grow run after run
        const auto start = Steady::now();
        if (run().outcome != ReceiveOutcome::Cancelled) std::exit(1);
        return std::chrono::duration<double>(Steady::now() - start).count();
    };
    std::vector<double> plain, drawn;
    for (int run = 0; run < runs; ++run) {
        plain.push_back(timed([&] { return Receive(ReceiveMode::History, &s.link, silentHost); }));
        drawn.push_back(timed([&] { return page.Receive(ReceiveMode::History); }));
    }

    const auto latency = std::chrono::microseconds(125);
    s.splicer->SetLatency(latency);
    std::vector<double> latencyRatios;
    for (int run = 0; run < std::max(1, runs / 2); ++run) {
        const double elapsed = timed([&] { return page.Receive(ReceiveMode::History); });
        if (s.splicer->Requests().size() != kExchanges) return 1;
        latencyRatios.push_back(elapsed / (static_cast<double>(kExchanges) * 125e-6));
    }

    // 4. Input latency while the page downloads.
    LatencyProbe probe;
    s.splicer->ClearRequests();
    if (!page.StartReceive(ReceiveMode::History)) return 1;
    {
        const StampPoster poster(probe);
        page.WaitForReceive();
    }
    QCoreApplication::processEvents();

    std::printf("5 MiB history download, %zu exchanges, %d runs each\n", kExchanges, runs);
    std::printf("  zero latency, procedure without drawing : %8.1f ms (median)\n", Median(plain) * 1e3);
    std::printf("  zero latency, History page (offscreen)  : %8.1f ms (median)\n", Median(drawn) * 1e3);
    std::printf("  ratio page / no drawing                 : %8.3f   (target <= 1.05)\n", Median(drawn) / Median(plain));
    std::printf("  125 us/exchange, page: elapsed / (exchanges x latency) : %.3f (median of %zu; target <= 1.02)\n",
                Median(latencyRatios), latencyRatios.size());
    std::printf("  peak memory added by one download (VmHWM): %.1f MiB (from %.1f to %.1f MiB)\n",
                peak - before, before, peak);
    std::printf("  input latency during the download at 125 us/exchange: p50 %.2f ms, p99 %.2f ms over %zu events "
                "(target p99 <= 50 ms)\n",
                Percentile(probe.delaysMs, 0.50), Percentile(probe.delaysMs, 0.99), probe.delaysMs.size());
    return 0;
}
