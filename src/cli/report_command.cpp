/*
 * Builds the report verb, which gathers text parts into a list of archive members, packs them with
 * TarGz and saves the result with SaveWholeFile. The parts are the doctor's checks, the versions
 * of the program, USB library and system, the attached splicers, whether the remembered folders
 * exist, and one traced info run. The parts that need the USB library turn a library that cannot
 * be loaded into text inside the archive instead of failing; only a failed save makes the verb
 * return an error code. The verb's file option lives in a shared_ptr so that the returned entry,
 * run after parsing, sees the value the parser stored.
 */
#include "cli/report_command.h"

#include <CLI/CLI.hpp>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "cli/doctor_command.h"
#include "cli/exit_code_help.h"
#include "cli/exit_codes.h"
#include "cli/info_command.h"
#include "cli/list_command.h"
#include "cli/tessaly_version.h"
#include "doctor/support_archive.h"
#include "history/whole_file.h"
#include "link/usb_api.h"
#include "link/usb_trace.h"
#include "platform/calendar.h"
#include "platform/error_text.h"
#include "platform/session.h"

namespace tessaly::cli {
namespace {

using doctor::ArchiveMember;

// The window's two remembered folders, by their keys in its settings.
constexpr const char* kRememberedFolders[] = {"PATH_SAVEIMG", "PATH_FIRMWARE"};

// Only whether each folder exists goes into the text, never its path.
std::string FoldersText() {
    std::string text;
    for (const char* key : kRememberedFolders) {
        const std::string folder = platform::WindowSetting(key);
        text += std::string(key) + ": " +
                (folder.empty()                      ? "none remembered"
                 : platform::FolderExists(folder) ? "the folder exists"
                                                   : "the folder does not exist") +
                "\n";
    }
    return text;
}

std::string VersionsText() {
    std::string text = std::string("tessaly-cli ") + kTessalyVersion + "\n";
    std::string why;
    // The loader's reason is kept as text, so the report still records why the library is missing.
    if (LoadUsbLibrary(&why) == nullptr) {
        text += "USB library: cannot be loaded: " + why + "\n";
    } else {
        const UsbLibraryFacts facts = LoadedUsbLibrary();
        // The loaded file is preferred over the name asked for when it is known; the version and
        // the virtual-splicer mark are added only when present.
        text += "USB library: " + (facts.file.empty() ? facts.asked : facts.file) +
                (facts.version.empty() ? "" : ", version " + facts.version) +
                (facts.virtualSplicer ? " (the virtual splicer)" : "") + "\n";
    }
    text += "compression: " + doctor::CompressorVersion() + "\n";
    text += "system: " + platform::SystemDescription() + "\n";
    return text;
}

std::string SplicersText() {
    std::string why;
    const UsbApi* usb = LoadUsbLibrary(&why);
    if (usb == nullptr) return "The USB library cannot be loaded: " + why + "\n";
    CLibUSB link(*usb);
    const std::vector<ListedSplicer> listed = ListSplicers(link);
    // An empty list becomes a sentence instead of an empty part.
    if (listed.empty()) return "No splicer is attached.\n";
    std::string text;
    for (const ListedSplicer& l : listed) text += ListLine(l) + "\n";
    return text;
}

std::string ReadWhole(const std::filesystem::path& path) {
    // Read in binary mode so the trace's bytes reach the archive unchanged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One `info` run as `tessaly-cli --trace info.pcap -v info` makes it: its output, its log and
// its trace, which goes to a private file in the temporary folder and is removed again.
void AddInfoRun(std::vector<ArchiveMember>& members) {
    std::string why;
    const UsbApi* usb = LoadUsbLibrary(&why);
    if (usb == nullptr) {
        members.push_back({"info.txt", "Not run: the USB library cannot be loaded: " + why + "\n"});
        return;
    }
    std::error_code error;
    // When the temporary folder is unknown, error is set, tracing is skipped below, and error's
    // message goes into info-trace.txt.
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    std::random_device random;
    // Two random numbers in the name keep concurrent reports from sharing a trace file.
    const std::filesystem::path trace =
        folder / ("tessaly-report-" + std::to_string(random()) + "-" + std::to_string(random()) + ".pcap");
    std::string traceError;
    // traced is the wrapping API that records calls; when it is null the untraced usb runs info
    // instead.
    const UsbApi* traced = error ? nullptr : StartUsbTrace(*usb, trace.string(), &traceError);

    // The current level is taken as the first enabled one in the order Debug, Info, Warning,
    // Error, and stays Off when none is, so SetLogLevel below puts back exactly that.
    LogLevel before = LogLevel::Off;
    for (const LogLevel level : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error})
        if (before == LogLevel::Off && LogEnabled(level)) before = level;
    std::string log;
    // Log lines are collected into a string for info.log while the run lasts; the sink is cleared
    // and the level restored before the trace stops.
    SetLogSink([&log](const std::string& line) { log += line + "\n"; });
    RaiseLogLevel(LogLevel::Info);
    std::ostringstream out, err;
    // A default choice, as for info run without --serial or --port.
    const SplicerChoice any;
    // Output and errors are captured in string streams, with no JSON report and the Unset progress
    // mode.
    const int code = RunInfo(VerbContext{traced ? traced : usb, out, err, nullptr, ProgressMode::Unset, any});
    SetLogSink({});
    SetLogLevel(before);
    if (traced) StopUsbTrace();

    // The transcript starts with the command line it stands for, followed by the output, the
    // errors and the exit code.
    members.push_back({"info.txt", "$ tessaly-cli --trace info.pcap -v info\n" + out.str() + err.str() +
                                       "(exit code " + std::to_string(code) + ")\n"});
    members.push_back({"info.log", log});
    if (traced) {
        members.push_back({"info.pcap", ReadWhole(trace)});
        // The temporary trace is removed once read; a failed removal only sets error and is
        // otherwise ignored.
        std::filesystem::remove(trace, error);
    } else {
        // When the trace could not start, its own reason is preferred; otherwise the temporary
        // folder's error is given.
        members.push_back({"info-trace.txt", "No trace: " + (traceError.empty() ? error.message() : traceError) + "\n"});
    }
}

std::string DefaultName(std::time_t now) {
    std::tm local{};
    char name[64] = "tessaly-report";
    // If the local time cannot be had, the name stays tessaly-report with no time; otherwise it
    // follows the pattern tessaly-report-%Y%m%d-%H%M%S.
    if (platform::LocalTime(now, local)) std::strftime(name, sizeof name, "tessaly-report-%Y%m%d-%H%M%S", &local);
    return name;
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(std::u8string(path.begin(), path.end()), error);
}

}  // namespace

VerbEntry DefineReport(CLI::App& command) {
    // Shared so that the lambda returned below reads the value the parser writes after
    // DefineReport has returned.
    auto file = std::make_shared<std::string>();
    command.add_option("FILE", *file, "The report's file, or a folder for it (default: tessaly-report-<time>.tgz here)");
    command.footer(
        "Writes one file to attach to a support request, a tar archive compressed with\n"
        "gzip (tar -tzf FILE lists it): the doctor's checks, the versions of the program,\n"
        "the USB library and the system, the splicer list, and the output, log (-v) and\n"
        "USB trace (for Wireshark) of one 'info' run. Serial numbers are in it; of your\n"
        "files and settings only whether the two remembered folders exist. A default\n"
        "name never replaces a file. Prints the path written.\n" +
        ExitCodesHelp(command.get_name(), {kExitOk, kExitCreateFailed, kExitUsage}));
    return [file](const VerbContext& context) {
        const std::time_t now = std::time(nullptr);
        const std::string name = DefaultName(now);
        std::vector<ArchiveMember> members;
        members.push_back({"doctor.txt", DoctorText(doctor::RunChecks())});
        members.push_back({"versions.txt", VersionsText()});
        members.push_back({"splicers.txt", SplicersText()});
        members.push_back({"folders.txt", FoldersText()});
        AddInfoRun(members);
        // The same moment feeds both the default name and TarGz.
        const std::string archive = doctor::TarGz(name, members, static_cast<int64_t>(now));

        history::SaveTarget target{name + ".tgz", history::SaveKind::Default};
        if (!file->empty()) {
            const char last = file->back();
            // A trailing '/' or '\\', or an existing folder, puts the default name inside it, and
            // '/' is added only when no separator ends it: reports becomes
            // reports/tessaly-report-<time>.tgz, still a Default name that never replaces a file.
            if (last == '/' || last == '\\' || IsFolder(*file))
                target.path = *file + (last == '/' || last == '\\' ? "" : "/") + target.path;
            else
                target = {*file, history::SaveKind::Chosen};
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data());
        const history::SaveOutcome saved = history::SaveWholeFile(target, {std::span<const uint8_t>(bytes, archive.size())});
        if (saved.error != 0) {
            context.err << "tessaly-cli: the report could not be written to " << target.path << ": "
                        << platform::ErrorText(saved.error) << '\n';
            return kExitCreateFailed;
        }
        if (context.json != nullptr)
            context.json->SetResult([&](JsonWriter& json) { json.Key("path").String(saved.path); });
        context.out << saved.path << '\n';
        return kExitOk;
    };
}

}  // namespace tessaly::cli
