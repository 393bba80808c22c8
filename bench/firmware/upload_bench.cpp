// Upload of a set of firmware images to the virtual splicer at a fixed latency per exchange,
// with progress drawing on: elapsed / (exchanges x latency), target at most 1.02.
//   in-process: the worker with CUploadPicture drawing into a 495 x 190 pixel buffer (the
//               page's work, without the window) through a canvas that fills real pixels;
//   command line: tessaly-cli flash on the drop-in library, timed from outside (its progress
//               lines go to a pipe, so only finished lines are written).
// On a machine busy with other work the elapsed ratio mostly measures preemption; the median
// interval between blocks (in-process) is the host's own cost per exchange.
// Usage: firmware_upload_bench [MiB] [latency_us]   (defaults 32 and 125)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/firmware_upload.h"
#include "firmware/upload_picture.h"
#include "virtual_usb.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fills real pixels, as the page's canvas does; text is a fixed-size block.
class PixelCanvas final : public tessaly::Canvas {
public:
    static constexpr int kWidth = tessaly::CUploadPicture::kWidth;
    static constexpr int kHeight = tessaly::CUploadPicture::kHeight;
    void Fill(tessaly::Rgb colour) override { DrawRect({0, 0, kWidth, kHeight}, colour, 0, colour); }
    void DrawRect(const tessaly::PixelRect& r, tessaly::Rgb, int, tessaly::Rgb fill) override {
        const uint32_t v = (uint32_t{fill.r} << 16) | (uint32_t{fill.g} << 8) | fill.b;
        for (int y = std::max(0, r.top); y < std::min(kHeight, r.bottom); ++y)
            for (int x = std::max(0, r.left); x < std::min(kWidth, r.right); ++x)
                m_pixels[static_cast<size_t>(y * kWidth + x)] = v;
    }
    void DrawText(int x, int y, const std::string& text, tessaly::Rgb c, tessaly::Rgb b) override {
        DrawRect({x, y, x + 7 * static_cast<int>(text.size()), y + 13}, c, 0, b);
    }
    void Present() override {
        m_frame = m_pixels;  // the copy handed to the window thread
        ++presents;
    }
    long presents = 0;

private:
    std::vector<uint32_t> m_pixels = std::vector<uint32_t>(kWidth * kHeight);
    std::vector<uint32_t> m_frame;
};

// Forwards to the picture and notes when each block went out: the median interval between
// blocks is one exchange with its drawing, free of the moments the machine ran something else.
class TimedPicture final : public tessaly::JobObserver {
public:
    TimedPicture(tessaly::JobObserver& inner, size_t blocks) : m_inner(inner) { times.reserve(blocks); }
    void JobStarted(tessaly::JobKind kind) override { m_inner.JobStarted(kind); }
    void ItemListed(int row, const std::string& name) override { m_inner.ItemListed(row, name); }
    void ItemStarted(const tessaly::JobItem& file) override { m_inner.ItemStarted(file); }
    void Progress(int row, uint64_t sent, uint64_t size) override {
        m_inner.Progress(row, sent, size);
        times.push_back(Clock::now());
    }
    void ItemEnded(int row, int n, bool givenUp) override { m_inner.ItemEnded(row, n, givenUp); }
    void Message(tessaly::JobText id, const std::string& text) override { m_inner.Message(id, text); }
    void JobEnded(tessaly::JobStatus status) override { m_inner.JobEnded(status); }
    std::vector<Clock::time_point> times;

private:
    tessaly::JobObserver& m_inner;
};

double MedianIntervalUs(const std::vector<Clock::time_point>& t) {
    std::vector<double> d;
    for (size_t i = 1; i < t.size(); ++i) d.push_back(std::chrono::duration<double, std::micro>(t[i] - t[i - 1]).count());
    if (d.empty()) return 0;
    std::nth_element(d.begin(), d.begin() + static_cast<long>(d.size() / 2), d.end());
    return d[d.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::atol(argv[1]) : 32;
    const long latencyUs = argc > 2 ? std::atol(argv[2]) : 125;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tessaly-upload-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    // Two images of half the set each (each within the 65,535-block limit).
    const size_t half = static_cast<size_t>(mib) * 1024 * 1024 / 2;
    std::vector<char> bytes(half);
    for (size_t i = 0; i < half; ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
    std::vector<std::string> paths;
    for (const char* name : {"MLO", "R8V1"}) {
        paths.push_back((dir / name).string());
        std::ofstream(paths.back(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(half));
    }
    const long blocks = 2 * static_cast<long>((half + 503) / 504);
    const long exchanges = blocks + 2;  // data blocks and one start packet per file
    const double ideal = static_cast<double>(exchanges) * static_cast<double>(latencyUs) * 1e-6;
    std::printf("%ld MiB in 2 files, %ld exchanges at %ld us: ideal %.3f s\n", mib, exchanges,
                latencyUs, ideal);

    {
        tessaly::testing::AttachedSplicer s;
        s.splicer->SetLatency(std::chrono::microseconds(latencyUs));
        PixelCanvas canvas;
        tessaly::CUploadPicture drawn(canvas);
        TimedPicture picture(drawn, static_cast<size_t>(blocks));
        const auto start = Clock::now();
        const tessaly::UploadResult r =
            tessaly::Upload(s.link, tessaly::PlanUpload(paths), false, tessaly::UploadHost{picture});
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("in-process, picture on: %-9s %.3f s  ratio %.4f  (%ld frames presented)\n",
                    tessaly::EndingText(r).c_str(), elapsed, elapsed / ideal, canvas.presents);
        const double median = MedianIntervalUs(picture.times);
        std::printf("in-process, picture on: median block %.2f us, ratio %.4f\n", median,
                    median / static_cast<double>(latencyUs));
    }
    {
        const std::string command = "LD_LIBRARY_PATH='" TESSALY_VSPLICER_LIB "' TESSALY_VSPLICER='splicer,latency_us=" +
                                    std::to_string(latencyUs) + "' '" TESSALY_CLI "' flash '" +
                                    paths[0] + "' '" + paths[1] + "' >/dev/null 2>&1";
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("tessaly-cli flash:      exit %-5d %.3f s  ratio %.4f\n",
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1, elapsed, elapsed / ideal);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
