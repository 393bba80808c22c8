// tessaly-cli: the command-line companion. main only parses and dispatches to the verb table;
// the USB library is loaded only for a verb that talks to the splicer.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "cli/exit_code_help.h"
#include "cli/exit_codes.h"
#include "cli/json_report.h"
#include "cli/receive_terminal.h"
#include "base/log.h"
#include "platform/standard_descriptors.h"
#include "platform/standard_error.h"
#include "platform/usb_port.h"
#include "cli/stop_signals.h"
#include "cli/tessaly_version.h"
#include "link/usb_api.h"
#include "link/usb_trace.h"
#include "cli/verb.h"

namespace {

// Every verb's codes; flash's, which its own --help lists, as one line.
std::string ProgramFooter() {
    using namespace tessaly::cli;
    return ExitCodesHelp(kProgramHelpList, {kExitOk, kExitNotFound, kExitOpenFailed, kExitNotIdentified,
                                            kExitNoUsbLibrary, kExitAmbiguous, kExitAllocFailed, kExitImageOutOfLimit,
                                            kExitSendFailed, kExitObjectNotFound, kExitTooLarge, kExitReceiveFailed,
                                            kExitBadImage, kExitCreateFailed, kExitWriteFailed,
                                            kExitFlashInvalidFile, kExitFlashNotBack, kExitBackupSomeFailed, kExitDoctorFailed,
                                            kExitUsage, kExitStopped}) +
           "\n'tessaly-cli VERB --help' shows the options and exit codes of one verb.";
}

constexpr const char* kTraceNeedsFile = "--trace needs a file name before the verb: --trace FILE VERB";

// The parser calls any word it does not know before the verb "A subcommand is required", which
// does not say what went wrong: the first word that is neither a program option (with its value)
// nor a verb, a trace option without its file name, or that there is no verb at all.
std::string UnknownLeadingWord(const std::vector<std::string>& args) {
    if (args.size() < 2) return "a verb is required";
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "-h" || word == "--help" || word == "--version") return {};
        if (word == "-v" || word == "--verbose") continue;
        if (word == "--trace" || word.starts_with("--trace=")) {
            // "--trace info" would take the verb for the file and leave no verb.
            const bool separate = word == "--trace";
            if (separate && ++i == args.size()) return kTraceNeedsFile;
            const std::string file = separate ? args[i] : word.substr(std::string_view("--trace=").size());
            if (file.empty() || i + 1 == args.size()) return kTraceNeedsFile;
            continue;
        }
        if (word.starts_with('-')) return "unknown option '" + word + "'";
        for (const tessaly::cli::Verb& verb : tessaly::cli::Verbs())
            if (word == verb.name) return {};
        return "'" + word + "' is not a verb";
    }
    return "a verb is required";
}

// {"format":1,"error":{"code":64,...}} on standard output.
int UsageErrorAsJson(const std::string& message) {
    tessaly::cli::JsonReport report(std::cout, tessaly::cli::JsonShape::Document);
    report.SayLine(message);
    report.Finish(tessaly::cli::kExitUsage, {});
    return tessaly::cli::kExitUsage;
}

// Whether the verb's -o sends its file to standard output: the JSON then goes to standard error.
bool FileGoesToStandardOutput(const CLI::App& command) {
    const CLI::Option* output = command.get_option_no_throw("--output");
    return output != nullptr && output->count() > 0 && tessaly::cli::IsStandardOutput(output->results().front());
}

// A verb run with --json: standard output takes only data, and JSON never shares a stream with
// text. What the verb says in text becomes message lines and its last line the error's message.
// The log's records (-v) become events of JSON Lines; beside a document, which is on standard
// output, they stay text on standard error.
int RunWithJson(const tessaly::cli::Verb& verb, const CLI::App& command, const tessaly::cli::VerbEntry& entry,
                tessaly::cli::ProgressMode progress, const tessaly::SplicerChoice& choice) {
    using namespace tessaly::cli;
    const bool onStandardError = FileGoesToStandardOutput(command);
    JsonReport report(onStandardError ? std::cerr : std::cout, verb.json);
    if (verb.json == JsonShape::Lines) {
        tessaly::SetLogSink([&report](const std::string& line) {
            report.Event("log", [&](JsonWriter& json) { json.Key("text").String(line); });
        });
    }
    std::ostream discard(nullptr);  // the text results: the report's result says them
    int code = kExitNoUsbLibrary;
    const tessaly::UsbApi* usb = nullptr;
    if (!verb.needsUsb || (usb = LoadUsbLibraryFor(report.Text())) != nullptr)
        code = entry(VerbContext{usb, discard, report.Text(), &report, progress, choice});
    report.Finish(code, ExitCodeText(verb.name, code));
    tessaly::SetLogSink({});
    return code;
}

// --serial and --port, the same on every verb that talks to a splicer.
void AddChoiceOptions(CLI::App& command, tessaly::SplicerChoice& choice) {
    command.add_option("--serial", choice.serial, "The splicer with this serial number (see 'list')")
        ->type_name("SN");
    command.add_option("--port", choice.port, "The splicer at this USB port path (see 'list')")
        ->type_name("PATH");
}

// A choice that names nothing, or a port path where the system tells none: said here, before
// the USB library is loaded.
std::string ChoiceProblem(const CLI::App& command, const tessaly::SplicerChoice& choice) {
    if (command.count("--serial") > 0 && choice.serial.empty()) return "--serial needs a serial number";
    if (command.count("--port") == 0) return {};
    if (choice.port.empty()) return "--port needs a port path, such as 1-2";
    if (!tessaly::platform::UsbPortPathsKnown())
        return "--port cannot be used here: this system does not tell USB port paths; choose with --serial";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessaly::cli;
    // Before anything is opened: with stderr closed, a trace would take its number.
    tessaly::platform::OpenClosedStandardDescriptors();
    std::vector<std::string> args = tessaly::platform::PrepareConsole(argc, argv);
    // A stop must not wait for a full pipe on stderr that nobody reads.
    tessaly::platform::RouteErrorStream();
    // The program's own name, not the path it was started by.
    CLI::App app{"Talks to a fusion splicer over USB.", "tessaly-cli"};
    // Options are "-x" and "--x" on Windows too: a path such as /tmp/x is never one.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("tessaly-cli ") + kTessalyVersion);
    app.require_subcommand(1);
    app.footer(ProgramFooter());
    app.get_formatter()->column_width(24);
    std::string tracePath;
    app.add_option("--trace", tracePath, "Record every USB call into FILE, for Wireshark")
        ->type_name("FILE");
    bool verbose = false;
    app.add_flag("-v,--verbose", verbose, "Log what happens on stderr (as TESSALY_DEBUG=info)");

    struct Chosen {
        const Verb* verb;
        CLI::App* command;
        VerbEntry entry;
    };
    std::vector<Chosen> verbs;
    SharedOptions shared;
    tessaly::SplicerChoice choice;
    for (const Verb& verb : Verbs()) {
        CLI::App* command = app.add_subcommand(verb.name, verb.summary);
        VerbEntry entry = verb.define(*command);
        AddSharedOptions(verb, *command, shared);
        if (verb.choosesSplicer) AddChoiceOptions(*command, choice);
        verbs.push_back({&verb, command, std::move(entry)});
    }

    // A script that asked for JSON gets its usage error as JSON too.
    const bool jsonAsked = std::find(args.begin(), args.end(), "--json") != args.end();
    if (const std::string unknown = UnknownLeadingWord(args); !unknown.empty()) {
        if (jsonAsked) return UsageErrorAsJson(unknown);
        std::cerr << "tessaly-cli: " << unknown << "\nRun with --help for more information.\n";
        return kExitUsage;
    }
    try {
        std::reverse(args.begin(), args.end());  // the parser takes them last first,
        args.pop_back();                          // without the program's name
        app.parse(std::move(args));
    } catch (const CLI::ParseError& e) {
        if (jsonAsked && e.get_exit_code() != 0) return UsageErrorAsJson(e.what());
        const int code = app.exit(e);  // prints help, version or the error
        return code == 0 ? kExitOk : kExitUsage;
    }

    if (!tracePath.empty()) tessaly::RequestUsbTrace(tracePath);
    if (verbose) tessaly::RaiseLogLevel(tessaly::LogLevel::Info);
    for (const Chosen& c : verbs) {
        if (!c.command->parsed()) continue;
        if (const std::string problem = c.verb->choosesSplicer ? ChoiceProblem(*c.command, choice) : std::string();
            !problem.empty()) {
            if (shared.json) return UsageErrorAsJson(std::string(c.verb->name) + ": " + problem);
            std::cerr << "tessaly-cli: " << c.verb->name << ": " << problem << '\n';
            return kExitUsage;
        }
        // Whatever the verb's arguments name (flash's files): never the trace's place.
        std::vector<std::string> named;
        for (const CLI::Option* option : c.command->get_options()) {
            const std::string name = option->get_name();
            if (name == "--json" || name == "--progress" || name == "--serial" || name == "--port") continue;
            for (const std::string& value : option->results()) named.push_back(value);
        }
        tessaly::SetRunInputs(std::move(named));
        std::optional<StopSignals> stopSignals;
        if (c.verb->stopsOnSignal) stopSignals.emplace();
        if (!shared.json) {
            const tessaly::UsbApi* usb = nullptr;
            if (c.verb->needsUsb && (usb = LoadUsbLibraryFor(std::cerr)) == nullptr) return kExitNoUsbLibrary;
            return c.entry(VerbContext{usb, std::cout, std::cerr, nullptr, shared.progress, choice});
        }
        return RunWithJson(*c.verb, *c.command, c.entry, shared.progress, choice);
    }
    return kExitUsage;  // require_subcommand makes this unreachable
}
