// vsplicer-usbfs: serves the virtual splicer that TESSALY_VSPLICER describes on emulated usbfs
// device nodes and runs a program against them, so that the program's real libusb-0.1.so.4
// talks to the splicer as it would to hardware. Exits with the program's exit status.
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "vsplicer/usbfs_bed.h"

namespace {

constexpr int kExitSetupFailed = 125;  // as env(1) and timeout(1): the runner itself failed

int Usage(const char* why) {
    if (why) std::fprintf(stderr, "vsplicer-usbfs: %s\n", why);
    std::fprintf(stderr,
                 "usage: vsplicer-usbfs [--] PROGRAM [ARGUMENT...]\n"
                 "Serves the splicer described by TESSALY_VSPLICER (see src/vsplicer/README.md)\n"
                 "on emulated /dev/bus/usb nodes and runs PROGRAM against them with\n"
                 "TESSALY_USB_LIBRARY set to the system's libusb-0.1.so.4 unless it is set.\n");
    return why ? kExitSetupFailed : 0;
}

std::atomic<pid_t> g_child{0};

// A stop request meant for the program (Ctrl-C, a test's SIGTERM) reaches it; the runner ends
// when the program does.
extern "C" void Forward(int signal) {
    if (const pid_t child = g_child.load()) kill(child, signal);
}

void ForwardStopSignals() {
    struct sigaction action {};
    action.sa_handler = &Forward;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "--help") == 0) return Usage(nullptr);
    if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
    if (first >= argc) return Usage("no program given");

    std::string error;
    if (!vsplicer::RelaunchPreloaded(argv, &error)) {
        std::fprintf(stderr, "vsplicer-usbfs: %s\n", error.c_str());
        return kExitSetupFailed;
    }
    // A test harness that dies (killed at its time-out) takes the runner and, through the
    // forwarded signal, the program with it: nothing is left running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    try {
        vsplicer::UsbfsBed bed;
        const char* env = std::getenv("TESSALY_VSPLICER");
        std::vector<std::string> problems;
        const vsplicer::Config config = vsplicer::ParseConfig(env ? env : "none", &problems);
        std::vector<std::pair<std::string, std::shared_ptr<vsplicer::Splicer>>> splicers;
        vsplicer::ApplyConfig(bed, config, &problems, &splicers);
        for (const std::string& p : problems) std::fprintf(stderr, "TESSALY_VSPLICER: %s\n", p.c_str());
        // The program must meet the emulated nodes, not the drop-in's virtual bus.
        setenv("TESSALY_USB_LIBRARY", TESSALY_SYSTEM_LIBUSB, 0);
        unsetenv("TESSALY_VSPLICER");

        // The handler's thread runs in this process: spawn, never fork and carry on.
        pid_t child = 0;
        if (const int e = posix_spawnp(&child, argv[first], nullptr, nullptr, argv + first, environ)) {
            std::fprintf(stderr, "vsplicer-usbfs: cannot run %s: %s\n", argv[first], std::strerror(e));
            return 127;
        }
        g_child = child;
        ForwardStopSignals();
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) return kExitSetupFailed;
        }
        // The program has ended: what each splicer was sent is now complete.
        if (config.reportRequests) {
            for (const auto& [name, splicer] : splicers)
                std::fprintf(stderr, "%s\n", vsplicer::RequestsReport(name, *splicer).c_str());
        }
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return 128 + WTERMSIG(status);  // as a shell reports a program killed by a signal
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vsplicer-usbfs: %s\n", e.what());
        return kExitSetupFailed;
    }
}
