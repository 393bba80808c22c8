// tessaly-cli with several splicers, through the virtual splicer's drop-in library:
//   list with four splicers attached against info with one, run in turns as whole processes
//   (the ratio of the medians; every splicer is opened and identified, no serial waits), at no
//   latency and at 125 us per exchange;
//   four tessaly-cli history downloads of 5 MiB each at once, each from a splicer of its own at
//   latency_us per exchange: each one's elapsed time over its own wire time (the requests its
//   splicer was sent, from report_requests, times the latency). The virtual splicer waits out
//   its latency by spinning, so four downloads on a machine with fewer cores compete for them.
// Usage: cli_list_bench [runs] [latency_us]   (defaults 30 and 125)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_figures.h"
#include "spawn_cli.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts tessaly-cli with `arguments` and TESSALY_VSPLICER=`splicer`; stdout goes to the null
// device, stderr to `errFile` (the null device when empty).
pid_t Start(const std::vector<std::string>& arguments, const std::string& splicer, const std::string& errFile = {}) {
    std::vector<std::string> words{TESSALY_CLI};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return tessaly::bench::StartOnSplicer(std::move(words), splicer, errFile);
}

int Wait(pid_t pid) { return tessaly::bench::WaitForExit(pid); }

// Seconds one whole run takes; the exit code must be `expected`.
double Timed(const std::vector<std::string>& arguments, const std::string& splicer, int expected, bool* ok) {
    const auto start = Clock::now();
    const int code = Wait(Start(arguments, splicer));
    *ok = *ok && code == expected;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void ListAgainstInfo(int runs, int latencyUs) {
    const std::string latency = ",latency_us=" + std::to_string(latencyUs);
    std::string four;
    for (int i = 1; i <= 4; ++i) four += (i > 1 ? ";" : "") + std::string("splicer,serial=SN") + std::to_string(i) + latency;
    const std::string one = "splicer" + latency;
    std::vector<double> list, info, infoOfFour;
    bool ok = true;
    Timed({"info"}, one, 0, &ok);  // the first run of each loads the files into the cache
    Timed({"list"}, four, 0, &ok);
    for (int r = 0; r < runs; ++r) {
        info.push_back(Timed({"info"}, one, 0, &ok));
        list.push_back(Timed({"list"}, four, 0, &ok));
        // The same bus of four, one of them chosen: what the virtual splicer's setup of four
        // devices costs, apart from the program's listing.
        infoOfFour.push_back(Timed({"info", "--port", "1-1"}, four, 0, &ok));
    }
    const double mi = tessaly::testing::Median(info), ml = tessaly::testing::Median(list);
    const double m4 = tessaly::testing::Median(infoOfFour);
    std::printf("latency %3d us: info, one splicer %.2f ms; list, four splicers %.2f ms; ratio %.3f%s\n", latencyUs,
                mi * 1e3, ml * 1e3, ml / mi, ok ? "" : "  (a run failed)");
    std::printf("                info --port 1-1 among the four %.2f ms; list over it %.3f\n", m4 * 1e3, ml / m4);
}

void FourDownloads(int latencyUs) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tessaly-list-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Download {
        pid_t pid = -1;
        Clock::time_point start;
        double elapsed = 0;
        int code = -1;
        std::string err;
    };
    std::vector<Download> downloads(4);
    for (size_t i = 0; i < downloads.size(); ++i) {
        downloads[i].err = (dir / ("err-" + std::to_string(i))).string();
        downloads[i].start = Clock::now();
        downloads[i].pid = Start({"history", "-o", "-"},
                                 "splicer,report_requests,history=5242880,latency_us=" + std::to_string(latencyUs),
                                 downloads[i].err);
    }
    for (size_t left = downloads.size(); left > 0; --left) {
        int status = 0;
        const pid_t pid = wait(&status);
        for (Download& d : downloads) {
            if (d.pid != pid) continue;
            d.elapsed = std::chrono::duration<double>(Clock::now() - d.start).count();
            d.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    for (size_t i = 0; i < downloads.size(); ++i) {
        std::ifstream in(downloads[i].err);
        std::stringstream text;
        text << in.rdbuf();
        const std::string err = text.str();
        const size_t at = err.find(" requests");
        const size_t from = err.rfind(' ', at - 1) + 1;
        const long requests = at == std::string::npos ? 0 : std::atol(err.substr(from, at - from).c_str());
        const double wire = static_cast<double>(requests) * latencyUs * 1e-6;
        std::printf("download %zu: exit %d, %ld exchanges, %.3f s over %.3f s of wire time: ratio %.3f\n", i + 1,
                    downloads[i].code, requests, downloads[i].elapsed, wire, wire > 0 ? downloads[i].elapsed / wire : 0.0);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
    const int latencyUs = argc > 2 ? std::atoi(argv[2]) : 125;
    std::printf("tessaly-cli list with four splicers against info with one, %d runs each, medians:\n", runs);
    ListAgainstInfo(runs, 0);
    ListAgainstInfo(runs, latencyUs);
    std::printf("four tessaly-cli history downloads of 5 MiB at once, %d us per exchange, %u cores:\n", latencyUs,
                std::thread::hardware_concurrency());
    FourDownloads(latencyUs);
    return 0;
}
