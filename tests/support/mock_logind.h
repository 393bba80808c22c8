// A system bus of the test's own with a stand-in for logind on it (python3-dbusmock's logind
// template), to see what holds off the PC's sleep: a private dbus-daemon, the mock logging the
// calls it gets, and DBUS_SYSTEM_BUS_ADDRESS pointing this process (and the children started with
// BusEnvironment()) at it while the object lives. Linux only. tests/support defines the programs
// it starts (TESSALY_DBUS_DAEMON, TESSALY_DBUS_SEND, TESSALY_DBUSMOCK_PYTHON).
#pragma once

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"

namespace tessaly::testing {

struct Inhibitor {
    std::string what, who, why, mode;
    bool operator==(const Inhibitor&) const = default;
};

class MockLogind {
public:
    MockLogind() {
        const std::string config = m_folder.Utf8() + "/bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>unix:dir=" << m_folder.Utf8() << "</listen>"
               "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
        m_daemon.emplace(std::vector<std::string>{TESSALY_DBUS_DAEMON, "--config-file=" + config, "--nofork",
                                                  "--print-address=1"},
                         Environment{});
        const std::optional<std::string> address = m_daemon->NextLine(std::chrono::seconds(10));
        if (!address || address->empty()) return;
        m_address = *address;
        m_mock.emplace(std::vector<std::string>{TESSALY_DBUSMOCK_PYTHON, "-m", "dbusmock", "--system", "--template",
                                                "logind", "-l", CallLog()},
                       BusEnvironment());
        // Ready once it answers.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Inhibitors() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_bReady = Inhibitors().has_value();
        if (m_bReady) setenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
    }
    ~MockLogind() { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
    MockLogind(const MockLogind&) = delete;
    MockLogind& operator=(const MockLogind&) = delete;

    // False when the bus or the mock did not start (dbus-daemon, python3-dbusmock missing).
    bool Ready() const { return m_bReady; }
    Environment BusEnvironment() const { return {{"DBUS_SYSTEM_BUS_ADDRESS", m_address}}; }

    // The locks held now, as ListInhibitors tells them; nullopt when the mock does not answer.
    std::optional<std::vector<Inhibitor>> Inhibitors() const {
        const RunOutcome r = Run({TESSALY_DBUS_SEND, "--system", "--print-reply", "--dest=org.freedesktop.login1",
                                  "/org/freedesktop/login1", "org.freedesktop.login1.Manager.ListInhibitors"},
                                 BusEnvironment(), {}, std::chrono::seconds(10));
        if (r.exitCode != 0) return std::nullopt;
        // Each lock is a struct whose first four fields are strings: what, who, why, mode.
        std::vector<Inhibitor> out;
        std::vector<std::string> strings;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find("string \"");
            if (at == std::string::npos) continue;
            const size_t start = at + 8;
            strings.push_back(line.substr(start, line.rfind('"') - start));
            if (strings.size() == 4) {
                out.push_back({strings[0], strings[1], strings[2], strings[3]});
                strings.clear();
            }
        }
        return out;
    }

    // How many locks there are, once it is `count` or `deadline` has passed: the mock sees a lock
    // let go a moment after its holder closed it.
    size_t WaitForCount(size_t count, std::chrono::seconds deadline = std::chrono::seconds(10)) const {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const size_t now = Inhibitors().value_or(std::vector<Inhibitor>{}).size();
            if (now == count || std::chrono::steady_clock::now() >= until) return now;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Inhibit calls the mock has had since it started.
    int InhibitCalls() const {
        std::ifstream log(CallLog());
        int n = 0;
        for (std::string line; std::getline(log, line);) n += line.find(" Inhibit ") != std::string::npos ? 1 : 0;
        return n;
    }

private:
    std::string CallLog() const { return m_folder.Utf8() + "/calls.log"; }

    ScratchFolder m_folder{"tessaly-bus"};
    std::string m_address;
    bool m_bReady = false;
    // The mock goes before the bus it is on.
    std::optional<ChildProcess> m_daemon;
    std::optional<ChildProcess> m_mock;
};

}  // namespace tessaly::testing
