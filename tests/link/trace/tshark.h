// tshark run on a trace for a test: HOME and XDG_CONFIG_HOME in the test's scratch folder, so
// that it reads and writes no one's settings, the dissector loaded when asked for.
#pragma once

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "child_process.h"

namespace tessaly::testing {

// Wine starts a Linux program such as tshark, but without the test's pipes and with no exit
// code to give back: there the tests that read a trace with tshark are skipped, and the same
// writer's files are read by tshark in the Linux run.
#ifdef _WIN32
inline constexpr bool kTsharkRuns = false;
#else
inline constexpr bool kTsharkRuns = true;
#endif
inline constexpr const char* kNoTshark = "tshark, a Linux program, cannot be run as a child under Wine";

struct TsharkOutcome {
    int exitCode = -1;
    std::vector<std::vector<std::string>> rows;  // one per frame shown, fields split at tabs
};

// `twoPass`: tshark's -2, which reads the whole file once before it dissects for the output.
inline TsharkOutcome Tshark(const ScratchFolder& scratch, const std::string& trace, const std::string& filter,
                            const std::vector<std::string>& fields, bool dissector, bool twoPass = false) {
    TsharkOutcome r;
    const std::string tshark = TESSALY_TSHARK;
    if (tshark.empty() || tshark.find("NOTFOUND") != std::string::npos) {
        ADD_FAILURE() << "tshark was not found when the build was configured: install Debian's tshark";
        return r;
    }
    std::string home = scratch.Path().string();
    std::string file = trace;
    std::string script = TESSALY_DISSECTOR;
    std::vector<std::string> argv;
#ifndef _WIN32
    // Started by root, newer tshark runs no Lua script but its own (Debian 13's does not load the
    // dissector), so a test run as root has tshark read as the unprivileged "nobody": the trace
    // (private to its maker) and the dissector are copied, readable by all, into a folder of the
    // scratch folder that any user may enter.
    if (::geteuid() == 0) {
        namespace fs = std::filesystem;
        const fs::path view = scratch.Path() / "tshark-view";
        fs::create_directories(view);
        fs::permissions(scratch.Path(), fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(view, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read;
        fs::copy_file(trace, view / "trace.pcap", fs::copy_options::overwrite_existing);
        fs::permissions(view / "trace.pcap", readable);
        fs::copy_file(script, view / "tessaly.lua", fs::copy_options::overwrite_existing);
        fs::permissions(view / "tessaly.lua", readable);
        home = view.string();
        file = (view / "trace.pcap").string();
        script = (view / "tessaly.lua").string();
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
#endif
    argv.insert(argv.end(), {tshark, "-n", "-r", file});
    if (twoPass) argv.push_back("-2");
    if (dissector) argv.insert(argv.end(), {"-X", "lua_script:" + script});
    if (!filter.empty()) argv.insert(argv.end(), {"-Y", filter});
    argv.insert(argv.end(), {"-T", "fields", "-E", "separator=/t"});
    for (const std::string& f : fields) argv.insert(argv.end(), {"-e", f});
    const RunOutcome out = Run(argv, {{"HOME", home}, {"XDG_CONFIG_HOME", home}});
    r.exitCode = out.exitCode;
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row;
        std::istringstream cells(line);
        // A boolean field is 1 or 0 from older tshark, True or False from newer: rows hold 1 or 0.
        for (std::string cell; std::getline(cells, cell, '\t');)
            row.push_back(cell == "True" ? "1" : cell == "False" ? "0" : cell);
        if (!line.empty() && line.back() == '\t') row.push_back("");
        r.rows.push_back(std::move(row));
    }
    return r;
}

}  // namespace tessaly::testing
