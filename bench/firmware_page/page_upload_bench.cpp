// The upload as the window runs it: a 32 MiB set of image files submitted to the Firmware page,
// the worker drawing its progress into the page's image and the window thread repainting the
// page meanwhile, against the in-process virtual splicer at 125 us per exchange.
// Prints elapsed / (exchanges x latency); 1.00 would mean the page adds nothing to the wire. On a
// shared, loaded machine the elapsed time mostly measures the wait for a CPU, so the median time
// from one acknowledgement to the next (the page's drawing included) is printed as well: the
// link's read is wrapped to take the times, the procedure itself is untouched.
// Then the same set as one package (deflated members): staged and uploaded by the page's job
// while another thread posts an event to the window thread every 2 ms; the delay until each is
// handled (p50, p99) is the window's input latency meanwhile.
// Usage: firmware_page_bench [runs]   (default 1; offscreen unless QT_QPA_PLATFORM says otherwise)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "input_latency.h"
#include "window/shell/profile_app.h"
#include "window/firmware_page/tab_firmware.h"
#include "virtual_usb.h"
#include "zip_builder.h"

namespace {

using tessaly::testing::Median;

constexpr qint64 kSetBytes = 32 * 1024 * 1024;
const char* const kNames[] = {"MLO", "R8V1", "R8V2", "R8V3", "R8V4"};
constexpr int kFiles = 5;

using Clock = std::chrono::steady_clock;
std::vector<Clock::time_point> g_readTimes;  // only the worker reads during a run

int TimedRead(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout) {
    const int n = vsplicer::usb_bulk_read(dev, ep, bytes, size, timeout);
    g_readTimes.push_back(Clock::now());
    return n;
}

const tessaly::UsbApi& TimedUsb() {
    static const tessaly::UsbApi api = [] {
        tessaly::UsbApi a = tessaly::testing::VirtualUsb();
        a.bulk_read = &TimedRead;
        return a;
    }();
    return api;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    tessaly::app::CProfileApp app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    QStringList paths;
    qint64 exchanges = 0;
    std::vector<std::string> contents;  // the package's members, deflated once the files have run
    for (int i = 0; i < kFiles; ++i) {
        const qint64 size = kSetBytes / kFiles + (i < kSetBytes % kFiles ? 1 : 0);
        std::string bytes(static_cast<size_t>(size), '\0');
        // Bytes that deflate about as badly as firmware does, so that staging inflates for real.
        uint32_t x = 2654435761u * static_cast<uint32_t>(i + 1);
        for (char& c : bytes) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 16);
        }
        const QString path = folder.filePath(QString::fromLatin1(kNames[i]));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), size) != size) return 1;
        paths.append(path);
        contents.push_back(std::move(bytes));
        exchanges += 1 + (size + 503) / 504;  // the start packet, then one per data block
    }

    auto& bus = vsplicer::Bus::Instance();
    bus.Reset();
    bus.AddBus();
    auto splicer = std::make_shared<vsplicer::Splicer>();
    bus.Plug(0, splicer);
    tessaly::CLibUSB link(TimedUsb());
    link.Init();
    if (link.OpenDevice(link.FindDevice()) == nullptr) return 1;
    const auto latency = std::chrono::microseconds(125);
    splicer->SetLatency(latency);
    QWidget tab;
    tessaly::CDialogTabFirmware page(&link, &tab);
    page.SetTabCtrl(&tab);
    tab.resize(page.minimumSizeHint());
    page.resize(page.minimumSizeHint());
    tab.show();

    double best = 1e9, worst = 0;
    std::vector<double> gaps;
    for (int run = 0; run < runs; ++run) {
        splicer->ClearRequests();
        g_readTimes.clear();
        g_readTimes.reserve(static_cast<size_t>(exchanges) + 16);
        QElapsedTimer timer;
        timer.start();
        page.SubmitFiles(paths);
        while (page.IsUploadRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const auto received = splicer->ReceivedFiles();
        const bool allSent = std::count_if(received.end() - std::min<std::ptrdiff_t>(kFiles, std::ssize(received)),
                                           received.end(), [](const auto& r) { return r.complete; }) == kFiles;
        if (!allSent) {
            std::fprintf(stderr, "upload did not complete\n");
            return 1;
        }
        for (size_t i = 1; i < g_readTimes.size(); ++i) {
            gaps.push_back(std::chrono::duration<double, std::micro>(g_readTimes[i] - g_readTimes[i - 1]).count());
        }
        const double ratio = elapsed / (static_cast<double>(exchanges) * std::chrono::duration<double>(latency).count());
        best = std::min(best, ratio);
        worst = std::max(worst, ratio);
    }
    std::printf("32 MiB in %d files through the Firmware page, %lld exchanges at 125 us, %d run(s)\n", kFiles,
                static_cast<long long>(exchanges), runs);
    std::printf("elapsed / (exchanges x latency) = %.4f best, %.4f worst (target <= 1.02)\n", best, worst);
    std::printf("median acknowledgement to acknowledgement: %.2f us (ratio %.4f)\n", Median(gaps), Median(gaps) / 125.0);

    // The package: its staging (32 MiB inflated and written) is a step of the job as well.
    QTemporaryDir staging;
    qputenv("TMPDIR", staging.path().toLocal8Bit());
    tessaly::test::ZipArchive package;
    for (int i = 0; i < kFiles; ++i) package.members.push_back(tessaly::test::Deflated(kNames[i], contents[static_cast<size_t>(i)]));
    const std::string zipBytes = package.Build();
    const QString zipPath = folder.filePath(QStringLiteral("package.zip"));
    QFile zipFile(zipPath);
    if (!zipFile.open(QIODevice::WriteOnly) ||
        zipFile.write(zipBytes.data(), static_cast<qint64>(zipBytes.size())) != static_cast<qint64>(zipBytes.size())) {
        return 1;
    }
    zipFile.close();
    splicer->ClearRequests();
    // The splicer keeps every file it has received, those of the runs above too.
    const size_t receivedBefore = splicer->ReceivedFiles().size();
    tessaly::bench::LatencyProbe probe;
    QElapsedTimer timer;
    timer.start();
    {
        const tessaly::bench::StampPoster poster(probe);
        page.SubmitFiles({zipPath});
        while (page.IsUploadRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    QCoreApplication::processEvents();
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const auto received = splicer->ReceivedFiles();
    if (received.size() != receivedBefore + static_cast<size_t>(kFiles) || !received.back().complete) {
        std::fprintf(stderr, "the package was not sent whole\n");
        return 1;
    }
    std::printf("the same set as one package (%.1f MiB deflated): staged and sent in %.3f s, elapsed / (exchanges x "
                "latency) = %.4f with the staging\n",
                static_cast<double>(zipBytes.size()) / (1024.0 * 1024.0), elapsed,
                elapsed / (static_cast<double>(exchanges) * std::chrono::duration<double>(latency).count()));
    std::printf("input latency meanwhile: p50 %.2f ms, p99 %.2f ms, max %.2f ms over %zu events (target p99 <= 50 ms)\n",
                tessaly::bench::Percentile(probe.delaysMs, 0.50), tessaly::bench::Percentile(probe.delaysMs, 0.99),
                tessaly::bench::Percentile(probe.delaysMs, 1.0), probe.delaysMs.size());
    link.CloseDevice();
    bus.Reset();
    return 0;
}
