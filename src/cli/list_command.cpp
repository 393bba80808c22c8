/*
 * Finds every attached splicer, sorts them with ListedBefore, identifies them all through
 * IdentifyEach, and pairs each with its result by index into a ListedSplicer. The list verb then
 * prints one text line per splicer, or one JSON document of SplicerRecords.
 */
#include "cli/list_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/exit_code_help.h"
#include "cli/exit_codes.h"

namespace tessaly::cli {

std::vector<ListedSplicer> ListSplicers(CLibUSB& link) {
    link.Init();
    std::vector<ListedSplicer> listed;
    // The sort is stable, so splicers that ListedBefore ranks equal keep the order FindSplicers
    // gave.
    std::vector<FoundSplicer> all = link.FindSplicers(true);
    std::stable_sort(all.begin(), all.end(), &ListedBefore);
    // The results must be indexed like all, one per splicer, because the loop below reads both by
    // the same index.
    const std::vector<Identification> identified = IdentifyEach(link, all);
    for (size_t i = 0; i < all.size(); ++i) {
        ListedSplicer entry;
        entry.port = all[i].port;
        entry.bus = all[i].bus;
        entry.address = all[i].address;
        entry.state = identified[i].result;
        entry.identity = identified[i].identity;
        entry.error = identified[i].error;
        listed.push_back(entry);
    }
    return listed;
}

std::string ListLine(const ListedSplicer& listed) {
    char place[32];
    // Bus and device are zero-padded to three digits, e.g. bus 1 and device 4 give "001/004".
    std::snprintf(place, sizeof place, "%03d/%03d", listed.bus, listed.address);
    std::string line = (listed.port.empty() ? std::string("-") : listed.port) + "  " + place + "  ";
    switch (listed.state) {
    case PollResult::Identified: {
        char fields[64];
        // The model is printed in hex with at least two digits, e.g. 31 as 0x1f.
        std::snprintf(fields, sizeof fields, "  |  Model: 0x%02x  |  Version: ", listed.identity.Model());
        return line + "SN: " + listed.identity.Serial() + fields + FormatVersion(listed.identity.Version());
    }
    case PollResult::OpenFailed: return line + "could not be opened: " + listed.error.Describe();
    case PollResult::Unidentified: return line + "did not identify itself";
    // Every other state is reported as a splicer that left while it was being identified.
    default: return line + "left while being identified";
    }
}

SplicerRecord Record(const ListedSplicer& listed) {
    SplicerRecord record;
    switch (listed.state) {
    case PollResult::Identified: record = IdentifiedSplicer(listed.identity); break;
    // The JSON reason comes from CouldNotOpenText, not from the Describe that the text line uses.
    case PollResult::OpenFailed: record = UnidentifiedSplicer(CouldNotOpenText(listed.error)); break;
    case PollResult::Unidentified: record = UnidentifiedSplicer("it did not identify itself"); break;
    default: record = UnidentifiedSplicer("it left while being identified"); break;
    }
    // The location is copied after the state's record is chosen, because the helpers return an
    // empty port and -1 numbers; the address becomes "device".
    record.port = listed.port;
    record.bus = listed.bus;
    record.device = listed.address;
    return record;
}

VerbEntry DefineList(CLI::App& command) {
    command.footer(
        "Prints one line per attached splicer, by port path: its USB port path (\"-\"\n"
        "where the system does not tell it), bus and device number, then the status\n"
        "line's fields, e.g.\n"
        "  1-2  001/004  SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0\n"
        "or why it could not be identified. The splicers are opened and identified all\n"
        "at once, and closed again. With --json: one document, {\"splicers\": [...]}.\n" +
        ExitCodesHelp(command.get_name(), {kExitOk, kExitNotFound, kExitNoUsbLibrary, kExitUsage}));
    return [](const VerbContext& context) {
        CLibUSB link(*context.usb);
        const std::vector<ListedSplicer> listed = ListSplicers(link);
        // No splicer at all is an error in both text and JSON modes, checked before either output.
        if (listed.empty()) {
            context.err << "tessaly-cli: no splicer is attached\n";
            return kExitNotFound;
        }
        // With --json only the result is set, and no text line is printed.
        if (context.json != nullptr) {
            std::vector<SplicerRecord> records;
            for (const ListedSplicer& l : listed) records.push_back(Record(l));
            SetListResult(*context.json, records);
            return kExitOk;
        }
        for (const ListedSplicer& l : listed) context.out << ListLine(l) << '\n';
        return kExitOk;
    };
}

}  // namespace tessaly::cli
