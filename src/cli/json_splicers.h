// The splicers as tessaly-cli --json names them: `info`'s identity, `list`'s document and
// `watch`'s events (docs/json-format.md). The verbs fill these plain records; the printers here
// are the only place that decides their keys.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/json_report.h"
#include "link/device_identity.h"

namespace tessaly::cli {

// One splicer on the bus. What is not known stays empty: an empty port, -1 for a number.
struct SplicerRecord {
    std::string port;  // the USB port path, as sysfs and `lsusb -t` name it ("1-2.3")
    int bus = -1;
    int device = -1;
    bool identified = false;
    DeviceIdentity identity;  // when identified
    std::string reason;       // why it could not be opened, or did not identify itself
};

// A splicer that identified itself; one that did not, or could not be opened, with why.
SplicerRecord IdentifiedSplicer(const DeviceIdentity& identity);
SplicerRecord UnidentifiedSplicer(std::string reason);

// The splicer object: "port", "bus", "device" when known, "identified", the identity's "serial",
// "model" and "version" when identified, "reason" when one is given.
void WriteSplicer(JsonWriter& json, const SplicerRecord& splicer);

// `info --json`'s result: {"connected": true, "splicer": {...}}.
void SetInfoResult(JsonReport& report, const DeviceIdentity& identity);

// `list --json`'s result: {"splicers": [...]}, in the order given.
void SetListResult(JsonReport& report, const std::vector<SplicerRecord>& splicers);

enum class WatchEventKind {
    Arrived,       // on the bus, not yet opened
    Identified,    // opened and identified: the identity is known
    Unidentified,  // opened, but it did not identify itself
    OpenFailed,    // it could not be opened (the reason given)
    Left,          // gone from the bus: what was known of it
};

struct WatchRecord {
    WatchEventKind kind = WatchEventKind::Arrived;
    std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
    SplicerRecord splicer;
};

// One `watch --json` line: {"format":1,"event":"arrived","time":"...","splicer":{...}}.
void ReportWatchEvent(JsonReport& report, const WatchRecord& event);

// "2026-12-12T23:10:01.123Z": UTC, to the millisecond.
std::string JsonTime(std::chrono::system_clock::time_point time);

}  // namespace tessaly::cli
