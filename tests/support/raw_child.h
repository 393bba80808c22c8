// Linux only: a program started with its standard output and error on descriptors the test
// chooses, and with signals already pending when it starts, for what ChildProcess (which reads
// both streams as they come) cannot set up: a stderr pipe that nobody reads, a stop that comes
// before the program's first instruction.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace tessaly::testing {

class RawChild {
public:
    // `out` and `err` become the child's descriptors 1 and 2 (-1: /dev/null). Each signal of
    // `pending` is blocked and raised before the program is run, so it waits for the program to
    // unblock it.
    RawChild(const std::vector<std::string>& argv, const Environment& environment, int out, int err,
             std::initializer_list<int> pending = {}) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid != 0) return;
        // The child: only async-signal-safe calls until exec, apart from setenv, which the
        // single thread of a fork child may make.
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(out >= 0 ? out : null, STDOUT_FILENO);
        ::dup2(err >= 0 ? err : null, STDERR_FILENO);
        sigset_t block;
        sigemptyset(&block);
        for (const int s : pending) sigaddset(&block, s);
        ::sigprocmask(SIG_BLOCK, &block, nullptr);
        for (const int s : pending) ::raise(s);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ~RawChild() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            Wait(std::chrono::seconds(20));
        }
    }
    RawChild(const RawChild&) = delete;
    RawChild& operator=(const RawChild&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // The exit code, or -1 when it did not end within `deadline` or ended by a signal.
    int Wait(std::chrono::seconds deadline) {
        if (m_reaped) return m_exitCode;
        const auto until = std::chrono::steady_clock::now() + deadline;
        do {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return m_exitCode;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < until);
        return -1;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_exitCode = -1;
};

}  // namespace tessaly::testing
