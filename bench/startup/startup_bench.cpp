// Start-up time of the window: from process start to the main window's first paint, for tessaly
// and for a minimal Qt Widgets program showing an empty dialog, launched in turns in one run on
// the offscreen platform. The figure that counts is the ratio of the medians (target: 1.3 or
// less). tessaly runs on the virtual splicer's drop-in library with one splicer attached. The
// same dialog with one line of text in it is measured too: what is left between it and the empty
// dialog is the cost of showing any text at all, which no window with text can go below.
// Usage: startup_bench [runs] [platform]   (default 15 of each, after one unmeasured run of each;
// platform: Qt's platform plugin, offscreen by default; xcb runs on the X server that DISPLAY
// names, e.g. under xvfb-run, where the application object's connection to the display is part
// of the start-up as it is for a user)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Milliseconds from the spawn to the first paint the probe reports, or a negative value when
// the probe failed.
double Launch(const char* path) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(path), nullptr};
    pid_t pid = 0;
    const long long start = Now();
    const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[64];
        ssize_t n = 0;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const long long shown = std::atoll(text.c_str());
    return shown > start ? static_cast<double>(shown - start) / 1e6 : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const char* platform = argc > 2 ? argv[2] : "offscreen";
    char config[] = "/tmp/tessaly-startup-bench-XXXXXX";
    if (mkdtemp(config) == nullptr) {
        std::perror("startup_bench: mkdtemp");
        return 1;
    }
    const std::string runtime = std::string(config) + "/runtime";
    if (mkdir(runtime.c_str(), 0700) != 0) {
        std::perror("startup_bench: mkdir");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", config, 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QT_QPA_PLATFORM", platform, 1);
    setenv("TESSALY_USB_LIBRARY", TESSALY_DROPIN_PATH, 1);
    setenv("TESSALY_VSPLICER", "splicer", 1);

    struct Probe {
        const char* name;
        const char* path;
        std::vector<double> ms;
    };
    Probe probes[] = {{"empty Qt dialog", PROBE_EMPTY_PATH, {}},
                      {"one line of text", PROBE_LABEL_PATH, {}},
                      {"tessaly", PROBE_TESSALY_PATH, {}}};
    int status = 0;
    for (int round = -1; round < runs && status == 0; ++round) {
        for (Probe& p : probes) {
            const double ms = Launch(p.path);
            if (ms < 0) {
                std::fprintf(stderr, "startup_bench: %s failed\n", p.path);
                status = 1;
                break;
            }
            if (round >= 0) p.ms.push_back(ms);  // round -1 warms the file cache
        }
    }
    rmdir(runtime.c_str());
    rmdir((std::string(config) + "/KORVAL").c_str());
    rmdir(config);
    if (status != 0) return status;

    std::printf("start-up to first paint, %s, median of %d runs each:\n", platform, runs);
    for (const Probe& p : probes) {
        std::printf("  %-16s %7.1f ms   (min %.1f, max %.1f)\n", p.name, Median(p.ms),
                    *std::min_element(p.ms.begin(), p.ms.end()), *std::max_element(p.ms.begin(), p.ms.end()));
    }
    const double empty = Median(probes[0].ms);
    std::printf("  ratio tessaly / empty dialog: %.2f (target <= 1.30)\n", Median(probes[2].ms) / empty);
    std::printf("  ratio one line of text / empty dialog: %.2f\n", Median(probes[1].ms) / empty);
    return 0;
}
