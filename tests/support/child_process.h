// A program run as a child process for a test: its stdout read line by line as it comes, a
// signal to stop it, and everything else it said once it has ended.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessaly::testing {

class ChildProcess {
public:
    // `environment`: variables set for the child on top of this process's own.
    ChildProcess(std::vector<std::string> argv, const std::vector<std::pair<std::string, std::string>>& environment) {
        int out[2], err[2];
        if (pipe(out) != 0) return;
        if (pipe(err) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            // A background job of a non-interactive shell (ctest under a script) starts with
            // SIGINT ignored, and exec keeps that: give the program what a terminal gives it.
            signal(SIGINT, SIG_DFL);
            execv(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~ChildProcess() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
        if (m_err >= 0) close(m_err);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0 && m_out >= 0; }

    // The next line of stdout without its end, or nullopt when none comes within `deadline`
    // (a bound that only keeps a broken program from hanging the test).
    std::optional<std::string> NextLine(std::chrono::seconds deadline = std::chrono::seconds(30)) {
        return NextLineOf(m_out, m_buffered, deadline);
    }
    // The same for stderr.
    std::optional<std::string> NextErrLine(std::chrono::seconds deadline = std::chrono::seconds(30)) {
        return NextLineOf(m_err, m_errBuffered, deadline);
    }

    // Sends the signal and waits (at most 20 s) for the end: the exit code, or -1 when it did
    // not end or was killed.
    int StopWith(int signal) {
        kill(m_pid, signal);
        return Wait();
    }
    int Wait() {
        for (int i = 0; i < 2000; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Everything left on stdout and stderr once the program has ended.
    std::string RestOfOut() { return m_buffered + Drain(m_out); }
    std::string Err() { return m_errBuffered + Drain(m_err); }

private:
    static std::optional<std::string> NextLineOf(int fd, std::string& buffered, std::chrono::seconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            if (const size_t end = buffered.find('\n'); end != std::string::npos) {
                std::string line = buffered.substr(0, end);
                buffered.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[512];
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;  // ended
            buffered.append(chunk, static_cast<size_t>(n));
        }
    }

    static std::string Drain(int fd) {
        std::string all;
        char chunk[512];
        ssize_t n;
        while ((n = read(fd, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<size_t>(n));
        return all;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_reaped = false;
    std::string m_buffered;
    std::string m_errBuffered;
};

}  // namespace tessaly::testing
