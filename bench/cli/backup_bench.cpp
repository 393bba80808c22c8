// tessaly-cli backup through the virtual splicer's drop-in library, as whole processes:
//   the history alone through `tessaly-cli history`, for reference;
//   one splicer (5 MiB history, 500 images of 320x240, latency_us per exchange): the backup's
//   elapsed time over its wire time (the requests its splicer was sent, from report_requests,
//   times the latency);
//   a second backup of the unchanged splicer: the disk space it adds (blocks of files and
//   folders not shared with the first) over the first one's;
//   --all with four such splicers against the slowest of the four backed up alone.
// The virtual splicer waits out its latency by spinning on the thread that asks, so four
// splicers on a machine with fewer cores compete for them.
// Usage: cli_backup_bench [images] [latency_us]   (defaults 500 and 125; fewer images: a shorter run)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "spawn_cli.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
    int code = -1;
    double elapsed = 0;
    std::vector<long> requests;  // per splicer, in the order report_requests gives them
};

// The program `words` with TESSALY_VSPLICER=`splicer`, to its end; stderr is kept for the
// request counts.
Run Spawn(std::vector<std::string> words, const std::string& splicer, const fs::path& errFile) {
    Run run;
    const auto start = Clock::now();
    run.code = tessaly::bench::WaitForExit(tessaly::bench::StartOnSplicer(std::move(words), splicer, errFile.string()));
    run.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream in(errFile);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(" requests");
        if (line.find("TESSALY_VSPLICER: at exit: splicer") != 0 || at == std::string::npos) continue;
        const size_t from = line.rfind(' ', at - 1) + 1;
        run.requests.push_back(std::atol(line.substr(from, at - from).c_str()));
    }
    return run;
}

Run Backup(const std::vector<std::string>& arguments, const std::string& splicer, const fs::path& errFile) {
    std::vector<std::string> words{TESSALY_CLI, "backup", "--progress", "none"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return Spawn(std::move(words), splicer, errFile);
}

// Bytes of disk the files and folders under `folder` take, counting each inode once and none
// that `seen` holds already (which takes the ones counted).
uint64_t DiskUse(const fs::path& folder, std::set<std::pair<dev_t, ino_t>>& seen) {
    uint64_t bytes = 0;
    auto count = [&](const fs::path& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) return;
        bytes += static_cast<uint64_t>(st.st_blocks) * 512;
    };
    count(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) count(entry.path());
    return bytes;
}

std::vector<fs::path> BackupsOf(const fs::path& splicerFolder) {
    std::vector<fs::path> all;
    for (const auto& entry : fs::directory_iterator(splicerFolder))
        if (entry.path().filename().string()[0] != '.') all.push_back(entry.path());
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    const int images = argc > 1 ? std::atoi(argv[1]) : 500;
    const int latencyUs = argc > 2 ? std::atoi(argv[2]) : 125;
    const fs::path dir = fs::temp_directory_path() / ("tessaly-backup-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path err = dir / "err";
    std::string splicer = "splicer,report_requests,history=5242880,image=320x240,latency_us=" + std::to_string(latencyUs);
    if (images < 500) splicer += ",missing_images=" + std::to_string(images + 1) + "-500";
    std::printf("tessaly-cli backup: 5 MiB history, %d images of 320x240, %d us per exchange, %u cores\n", images,
                latencyUs, std::thread::hardware_concurrency());

    // The same history alone through `tessaly-cli history`: what a plain download's ratio is on
    // this machine now, beside which the backup's is read.
    {
        std::vector<std::string> words{TESSALY_CLI, "history", "--progress", "none", "-o", (dir / "h.csv").string()};
        const Run plain = Spawn(words, splicer + ",missing_images=1-500", err);
        const double plainWire = plain.requests.empty() ? 0 : static_cast<double>(plain.requests[0]) * latencyUs * 1e-6;
        std::printf("history alone (reference): exit %d, %.3f s over %.3f s of wire time: ratio %.4f\n", plain.code,
                    plain.elapsed, plainWire, plainWire > 0 ? plain.elapsed / plainWire : 0.0);
    }
    const Run first = Backup({(dir / "one").string()}, splicer, err);
    const double wire = first.requests.empty() ? 0 : static_cast<double>(first.requests[0]) * latencyUs * 1e-6;
    std::printf("one splicer: exit %d, %ld exchanges, %.3f s over %.3f s of wire time: ratio %.4f\n", first.code,
                first.requests.empty() ? 0L : first.requests[0], first.elapsed, wire, wire > 0 ? first.elapsed / wire : 0.0);

    const Run again = Backup({(dir / "one").string()}, splicer, err);
    const std::vector<fs::path> two = BackupsOf(dir / "one" / "AB1234");
    if (again.code == 0 && two.size() == 2) {
        std::set<std::pair<dev_t, ino_t>> seen;
        const uint64_t firstUse = DiskUse(two[0], seen);
        const uint64_t secondUse = DiskUse(two[1], seen);
        std::printf("repeat of the unchanged splicer: exit %d, %.3f s; disk use %llu bytes over the first's %llu: ratio %.5f\n",
                    again.code, again.elapsed, static_cast<unsigned long long>(secondUse),
                    static_cast<unsigned long long>(firstUse), static_cast<double>(secondUse) / static_cast<double>(firstUse));
    } else {
        std::printf("repeat of the unchanged splicer: exit %d (no second backup to measure)\n", again.code);
    }

    std::string four;
    double slowest = 0;
    for (int i = 1; i <= 4; ++i) {
        const std::string one = splicer + ",serial=SN" + std::to_string(i) + ",port=1-" + std::to_string(i);
        four += (i > 1 ? ";" : "") + one;
        const Run alone = Backup({(dir / ("alone" + std::to_string(i))).string()}, one, err);
        std::printf("splicer SN%d alone: exit %d, %.3f s\n", i, alone.code, alone.elapsed);
        slowest = std::max(slowest, alone.elapsed);
    }
    const Run all = Backup({"--all", (dir / "all").string()}, four, err);
    std::printf("--all with the four: exit %d, %.3f s over the slowest alone %.3f s: ratio %.3f\n", all.code, all.elapsed,
                slowest, slowest > 0 ? all.elapsed / slowest : 0.0);
    fs::remove_all(dir);
    return 0;
}
