// The doctor: why a splicer cannot be used here, found by asking the system and the USB library
// what a technician would look up by hand (the library loaded, the splicers the kernel lists,
// each splicer's node and who may open it, the udev rule, a program holding the interface, the
// staging folder, the graphical session). Each check ends PASS, WARN or FAIL with one line of
// reason and, where it does not pass, the command that fixes it. It only reads and opens: it
// never changes the system. Front ends print the checks; the texts are made here once.
#pragma once

#include <string>
#include <vector>

namespace tessaly::doctor {

enum class Status { Pass, Warn, Fail };

struct Check {
    const char* key;   // what is checked, for scripts: "usb-library", "splicer", ... (stable)
    std::string name;  // the same for a reader: "USB library", "splicer at port 1-1 (bus 001, device 002)"
    Status status = Status::Pass;
    std::string reason;  // one line
    std::string fix;     // the command to type; empty when it passes
};

struct Findings {
    std::vector<Check> checks;
    int Count(Status status) const;
};

// Runs every check, in the order a reader follows a cause down: library, bus, rule, each
// splicer, staging folder, graphical session (on Windows the system folder's USB library
// instead of the rule).
Findings RunChecks();

// "PASS", "WARN", "FAIL"; and for JSON "pass", "warn", "fail".
const char* StatusWord(Status status);
const char* StatusKey(Status status);

// A byte count for a reader: "31.5 MiB", "812 KiB", "12.0 GiB".
std::string SizeText(unsigned long long bytes);

}  // namespace tessaly::doctor
