// A program run as a child process for a test: its stdout and stderr read as they come (line by
// line, or whole once it has ended), a stop request to end it, its exit code. Linux: fork and
// exec, a signal to stop it. Windows: CreateProcessW with a command line quoted as the C runtime
// parses it back, in a process group of its own so that Ctrl-Break can be aimed at it alone.
#pragma once

#ifdef _WIN32
// Lean: the COM headers define `interface`, a name the libusb 0.1 records use.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/wide_text.h"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessaly::testing {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ChildOptions {
    std::string folder;           // the child's working folder; empty: this process's own
    bool errIntoOut = false;      // stderr goes where stdout goes, as "2>&1" does
};

#ifdef _WIN32
// One argument as the C runtime (and CommandLineToArgvW) reads it back: quoted when it holds a
// blank or a quote or is empty; backslashes doubled only before a quote.
inline std::wstring QuotedArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L'"';
}

// This process's environment with `overrides` set (names compared without case, as Windows
// does), as the sorted block CreateProcessW takes.
inline std::wstring EnvironmentBlock(const Environment& overrides) {
    auto nameOf = [](const std::wstring& entry) {
        // "=C:=C:\\x": a name may start with '='.
        const size_t eq = entry.find(L'=', 1);
        std::wstring name = entry.substr(0, eq);
        for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
        return name;
    };
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) entries.emplace_back(p);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : overrides) {
        const std::wstring entry = platform::Widen(name) + L"=" + platform::Widen(value);
        const std::wstring key = nameOf(entry);
        std::erase_if(entries, [&](const std::wstring& e) { return nameOf(e) == key; });
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(),
              [&](const std::wstring& a, const std::wstring& b) { return nameOf(a) < nameOf(b); });
    std::wstring out;
    for (const std::wstring& e : entries) out += e + L'\0';
    return out + L'\0';
}
#endif

class ChildProcess {
public:
    // `environment`: variables set for the child on top of this process's own.
    ChildProcess(std::vector<std::string> argv, const Environment& environment, const ChildOptions& options = {}) {
        Start(std::move(argv), environment, options);
        if (!Started()) return;
        m_outReader = std::thread([this] { Read(m_outPipe, m_out); });
        if (options.errIntoOut) End(m_err);
        else m_errReader = std::thread([this] { Read(m_errPipe, m_err); });
    }
    ~ChildProcess() {
        if (Started() && !m_reaped) {
            Kill();
            Wait();
        }
        if (m_outReader.joinable()) m_outReader.join();
        if (m_errReader.joinable()) m_errReader.join();
#ifdef _WIN32
        if (m_process != nullptr) CloseHandle(m_process);
#endif
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_started; }

    // The next line of stdout without its end, or nullopt when none comes within `deadline`
    // (a bound that only keeps a broken program from hanging the test).
    std::optional<std::string> NextLine(std::chrono::seconds deadline = std::chrono::seconds(30)) {
        return NextLineOf(m_out, deadline);
    }
    // The same for stderr.
    std::optional<std::string> NextErrLine(std::chrono::seconds deadline = std::chrono::seconds(30)) {
        return NextLineOf(m_err, deadline);
    }

    // Asks the program to stop and waits (at most 20 s) for the end: the exit code, or -1 when
    // it did not end or was killed. Linux: `signal`. Windows: a console event whatever `signal`.
    int StopWith(int signal) {
#ifdef _WIN32
        (void)signal;
        // Windows aims only Ctrl-Break at one process group. Wine delivers Ctrl-C to one too, and
        // Ctrl-Break either not at all (Wine 8) or as an end without the handler (Wine 10).
        static const bool kWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
        GenerateConsoleCtrlEvent(kWine ? CTRL_C_EVENT : CTRL_BREAK_EVENT, m_pid);
#else
        kill(m_pid, signal);
#endif
        return Wait();
    }
    int Wait(std::chrono::seconds deadline = std::chrono::seconds(20)) {
        if (!Started()) return -1;
        if (m_reaped) return m_exitCode;
#ifdef _WIN32
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline).count();
        DWORD code = 0;
        if (WaitForSingleObject(m_process, static_cast<DWORD>(ms)) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(m_process, &code)) {
            return -1;
        }
        m_reaped = true;
        m_exitCode = m_killed ? -1 : static_cast<int>(code);
        return m_exitCode;
#else
        const auto until = std::chrono::steady_clock::now() + deadline;
        do {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return m_exitCode;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < until);
        return -1;
#endif
    }
    // Ends the program at once (SIGKILL, TerminateProcess).
    void Kill() {
        m_killed = true;
#ifdef _WIN32
        TerminateProcess(m_process, 1);
#else
        kill(m_pid, SIGKILL);
#endif
    }

    // Everything left on stdout and stderr once the program has ended.
    std::string RestOfOut() { return Drain(m_out); }
    std::string Err() { return Drain(m_err); }

private:
    struct Stream {
        std::mutex lock;
        std::condition_variable changed;
        std::string buffered;
        bool ended = false;
    };

#ifdef _WIN32
    using Pipe = HANDLE;
    static constexpr Pipe kNoPipe = nullptr;

    void Start(std::vector<std::string> argv, const Environment& environment, const ChildOptions& options) {
        // A stop reaches the child through the console it shares with this process: a test run
        // with none (as under Wine from a script) makes one, once.
        static const bool kConsole = [] {
            if (GetConsoleOutputCP() != 0) return true;
            FreeConsole();
            return AllocConsole() != 0;
        }();
        (void)kConsole;
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE outWrite = nullptr, errWrite = nullptr;
        if (!CreatePipe(&m_outPipe, &outWrite, &inherit, 0)) return;
        SetHandleInformation(m_outPipe, HANDLE_FLAG_INHERIT, 0);
        if (!options.errIntoOut) {
            if (!CreatePipe(&m_errPipe, &errWrite, &inherit, 0)) {
                CloseHandle(outWrite);
                return;
            }
            SetHandleInformation(m_errPipe, HANDLE_FLAG_INHERIT, 0);
        }
        const HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                         OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = outWrite;
        startup.hStdError = options.errIntoOut ? outWrite : errWrite;
        const std::wstring program = platform::Widen(argv.front());
        std::wstring commandLine;
        for (const std::string& arg : argv) commandLine += (commandLine.empty() ? L"" : L" ") + QuotedArgument(platform::Widen(arg));
        std::wstring block = EnvironmentBlock(environment);
        const std::wstring folder = platform::Widen(options.folder);
        PROCESS_INFORMATION info{};
        m_started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, block.data(),
                                   folder.empty() ? nullptr : folder.c_str(), &startup, &info);
        // Only the child keeps the write ends: the reads end when it does.
        CloseHandle(outWrite);
        if (errWrite != nullptr) CloseHandle(errWrite);
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
        if (!m_started) return;
        CloseHandle(info.hThread);
        m_process = info.hProcess;
        m_pid = info.dwProcessId;
    }

    static void Read(Pipe pipe, Stream& stream) {
        char chunk[4096];
        DWORD n = 0;
        while (ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) && n > 0) Append(stream, chunk, n);
        CloseHandle(pipe);
        End(stream);
    }

    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
#else
    using Pipe = int;
    static constexpr Pipe kNoPipe = -1;

    void Start(std::vector<std::string> argv, const Environment& environment, const ChildOptions& options) {
        int out[2], err[2] = {-1, -1};
        if (pipe(out) != 0) return;
        if (!options.errIntoOut && pipe(err) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        // Made before fork: the reader threads of another child may hold the allocator's lock.
        std::vector<std::string> variables;
        for (char** v = environ; *v != nullptr; ++v) {
            const std::string entry = *v;
            const std::string name = entry.substr(0, entry.find('='));
            if (std::none_of(environment.begin(), environment.end(), [&](const auto& e) { return e.first == name; }))
                variables.push_back(entry);
        }
        for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            dup2(options.errIntoOut ? out[1] : err[1], 2);
            close(out[0]);
            if (err[0] >= 0) close(err[0]);
            if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(127);
            // A background job of a non-interactive shell (ctest under a script) starts with
            // SIGINT ignored, and exec keeps that: give the program what a terminal gives it.
            signal(SIGINT, SIG_DFL);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        if (err[1] >= 0) close(err[1]);
        m_outPipe = out[0];
        m_errPipe = err[0];
        m_started = m_pid > 0;
        if (!m_started) {
            close(m_outPipe);
            if (m_errPipe >= 0) close(m_errPipe);
        }
    }

    static void Read(Pipe fd, Stream& stream) {
        char chunk[4096];
        ssize_t n;
        while ((n = read(fd, chunk, sizeof chunk)) > 0) Append(stream, chunk, static_cast<size_t>(n));
        close(fd);
        End(stream);
    }

    pid_t m_pid = -1;
#endif

    static void Append(Stream& stream, const char* bytes, size_t count) {
        const std::lock_guard<std::mutex> hold(stream.lock);
        stream.buffered.append(bytes, count);
        stream.changed.notify_all();
    }
    static void End(Stream& stream) {
        const std::lock_guard<std::mutex> hold(stream.lock);
        stream.ended = true;
        stream.changed.notify_all();
    }

    static std::optional<std::string> NextLineOf(Stream& stream, std::chrono::seconds deadline) {
        std::unique_lock<std::mutex> hold(stream.lock);
        size_t end = std::string::npos;
        stream.changed.wait_for(hold, deadline, [&] {
            end = stream.buffered.find('\n');
            return end != std::string::npos || stream.ended;
        });
        if (end == std::string::npos) return std::nullopt;  // ended, or nothing in time
        std::string line = stream.buffered.substr(0, end);
        stream.buffered.erase(0, end + 1);
        return line;
    }

    // All of the stream up to its end (bounded: a program that does not end leaves what came).
    static std::string Drain(Stream& stream) {
        std::unique_lock<std::mutex> hold(stream.lock);
        stream.changed.wait_for(hold, std::chrono::seconds(30), [&] { return stream.ended; });
        return std::exchange(stream.buffered, {});
    }

    bool m_started = false;
    bool m_reaped = false;
    bool m_killed = false;
    int m_exitCode = -1;
    Pipe m_outPipe = kNoPipe;
    Pipe m_errPipe = kNoPipe;
    Stream m_out;
    Stream m_err;
    std::thread m_outReader;
    std::thread m_errReader;
};

// A program run to its end: its exit code (-1 when it did not end within `deadline` and was
// killed), stdout and stderr.
struct RunOutcome {
    int exitCode = -1;
    std::string out;
    std::string err;  // empty with errIntoOut
};

inline RunOutcome Run(const std::vector<std::string>& argv, const Environment& environment,
                      const ChildOptions& options = {}, std::chrono::seconds deadline = std::chrono::seconds(120)) {
    ChildProcess child(argv, environment, options);
    RunOutcome r;
    if (!child.Started()) return r;
    r.exitCode = child.Wait(deadline);
    if (r.exitCode == -1) {
        child.Kill();
        child.Wait();
    }
    r.out = child.RestOfOut();
    if (!options.errIntoOut) r.err = child.Err();
    return r;
}

}  // namespace tessaly::testing
