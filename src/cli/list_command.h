// `tessaly-cli list`: every attached splicer, one line each.
#pragma once

#include <string>
#include <vector>

#include "cli/json_splicers.h"
#include "cli/verb.h"

namespace tessaly::cli {

// One attached splicer as `list` reports it: where it sits and what it said of itself. The
// text printer below makes its line; another printer can take the same record.
struct ListedSplicer {
    std::string port;  // empty when the system does not tell it
    int bus = 0;
    int address = 0;
    // Identified: `identity` holds its identity. OpenFailed: `error` says why. Unidentified:
    // opened, but it did not identify itself. Lost: it left while being identified.
    PollResult state = PollResult::NotFound;
    DeviceIdentity identity;
    OpenError error;
};

// Opens and identifies every attached splicer at once (IdentifyEach), closing them again; by bus
// and port path (ListedBefore).
std::vector<ListedSplicer> ListSplicers(CLibUSB& link);

// "<port>  <bus>/<device>  SN: <serial>  |  Model: 0x<model>  |  Version: <version>", or after
// the bus and device number why the splicer could not be identified; "-" for an unknown port.
std::string ListLine(const ListedSplicer& listed);

// The same for --json.
SplicerRecord Record(const ListedSplicer& listed);

VerbEntry DefineList(CLI::App& command);

}  // namespace tessaly::cli
