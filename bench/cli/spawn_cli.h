// What the command-line benchmarks share: a program started on the virtual splicer's drop-in
// library, stdout to the null device, stderr to a file (where the splicer's request counts go).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tessaly::bench {

// Starts `words` (the program, then its arguments) with TESSALY_VSPLICER=`splicer`; stderr goes
// to `errFile`, or the null device when empty. Returns the process id, or -1.
inline pid_t StartOnSplicer(std::vector<std::string> words, const std::string& splicer,
                            const std::string& errFile = {}) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables{std::string("LD_LIBRARY_PATH=") + TESSALY_VSPLICER_LIB, "TESSALY_VSPLICER=" + splicer};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (!v.starts_with("LD_LIBRARY_PATH=") && !v.starts_with("TESSALY_VSPLICER=")) variables.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.empty() ? "/dev/null" : errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit code of `pid`, or -1 when it was not started or did not exit normally.
inline int WaitForExit(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tessaly::bench
