/*
 * Saves a range of splice images as numbered BMP files in one folder, with one receive per image
 * over a single opened splicer. The range text is checked first, then the folder is made, then the
 * splicer is opened. Each image in turn gets its own progress prefix and target name on one shared
 * receive host. Missing and damaged images are counted and skipped, and any other outcome ends the
 * loop with its exit code. A summary line goes to stdout and, with --json, the counts and saved
 * paths become the result.
 */
#include "cli/images_command.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/exit_codes.h"
#include "history/history_texts.h"
#include "cli/receive_terminal.h"

namespace tessaly::cli {
namespace {

// "FIRST-LAST" (or one number) within the image numbers, FIRST not after LAST.
bool ParseRange(const std::string& text, int& first, int& last) {
    // The search starts at index 1, so a leading '-' is never taken for the separator: "-5" stays
    // whole and fails the digit test. "3-12" splits into "3" and "12", and "7" is both ends.
    const size_t dash = text.find('-', 1);
    const std::string a = text.substr(0, dash);
    const std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
    auto digitsOnly = [](const std::string& s) {
        // At most three digits keeps std::stoi far from overflow; the bounds check below does the
        // rest.
        return !s.empty() && s.size() <= 3 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digitsOnly(a) || !digitsOnly(b)) return false;
    first = std::stoi(a);
    last = std::stoi(b);
    return history::kFirstImage <= first && first <= last && last <= history::kLastImage;
}

// "1-500"
std::string RangeText() { return std::to_string(history::kFirstImage) + "-" + std::to_string(history::kLastImage); }

std::string FileNameOf(int number) {
    char name[32];
    // "%03d" pads to three digits, so 7 gives "image-007.bmp" and the files sort in number order.
    std::snprintf(name, sizeof name, "image-%03d.bmp", number);
    return name;
}

// Our paths are UTF-8; std::filesystem takes a plain string in the system's narrow code page,
// which on Windows is not UTF-8.
std::filesystem::path PathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

// This is the inverse of PathOf, so names shown on stderr, on stdout and in JSON stay UTF-8.
std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

VerbEntry DefineImages(CLI::App& command) {
    struct Options {
        std::string range;
        std::string folder = ".";
    };
    auto options = std::make_shared<Options>();
    command.add_option("RANGE", options->range, "FIRST-LAST, within " + RangeText())->required()->type_name("FIRST-LAST");
    command.add_option("-d,--dir", options->folder, "folder for image-NNN.bmp files (made if missing)")
        ->type_name("DIR")
        ->check(CLI::Validator(
            [](std::string& folder) {
                // An empty -d is refused at parse time, so it never reaches create_directories.
                return folder.empty() ? std::string("-d needs a folder name; give -d . for the current one")
                                      : std::string();
            },
            ""));
    command.footer(std::string("Images the splicer does not hold are skipped and named; an image whose\n"
                               "size does not fit its data is skipped too (exit 16 at the end). Any\n"
                               "other failure stops the run. One summary line ends it. A name that is\n"
                               "taken (an earlier run's image, a link, a pipe) is never replaced or\n"
                               "written through: the image takes -2, -3..., and stderr says so.\n") +
                   ReceiveExitCodesHelp(command.get_name()));
    return [options](const VerbContext& context) {
        int first = 0, last = 0;
        if (!ParseRange(options->range, first, last)) {
            context.err << "tessaly-cli: images: '" << options->range
                        << "' is no range of image numbers; give FIRST-LAST within " << RangeText() << ", such as "
                        << RangeText() << '\n';
            return kExitUsage;
        }
        IgnoreFileSizeSignal();
        std::error_code error;
        // The error_code overload reports instead of throwing; a folder that already exists sets
        // no error.
        std::filesystem::create_directories(PathOf(options->folder), error);
        if (error) {
            context.err << "tessaly-cli: " << history::kTextCreateFailed << "\ntessaly-cli: " << options->folder << ": "
                        << error.message() << '\n';
            return kExitCreateFailed;
        }
        CLibUSB link(*context.usb);
        if (const int code = OpenSplicer(link, context.choice, context.err); code != kExitOk) return code;

        TerminalReceiveHost host(context.err, {}, false, context.progress, context.json);
        int saved = 0, missing = 0, damaged = 0, stoppedAt = 0, exitCode = kExitOk;
        std::vector<std::pair<int, std::string>> files;  // for --json: each image saved, and where
        // Saved, NotFound and BadImage go on to the next number. Any other outcome falls out of
        // the switch, records where and why, and the break after it leaves the loop.
        for (int number = first; number <= last; ++number) {
            host.SetPrefix("image " + std::to_string(number) + ": ");
            const std::string name = Utf8Of(PathOf(options->folder) / FileNameOf(number));
            host.SetOwnName(name);
            const history::ReceiveResult result =
                history::Receive(history::ReceiveMode::Image, &link, host.Host(), number);
            host.EndLine();
            switch (result.outcome) {
            case history::ReceiveOutcome::Saved:
                ++saved;
                files.emplace_back(number, result.path);
                // What was at the name (an earlier run's image, say) is kept: tell where this went.
                if (result.path != name) {
                    context.err << "image " << number << ": " << FileNameOf(number) << " is taken; saved as "
                                << result.path << '\n';
                }
                continue;
            case history::ReceiveOutcome::NotFound: ++missing; continue;
            case history::ReceiveOutcome::BadImage: ++damaged; continue;
            default: break;
            }
            if (result.outcome == history::ReceiveOutcome::CreateFailed) SayWhyNotWritten(context.err, result);
            if (result.outcome == history::ReceiveOutcome::Stopped) SayStopped(context.err);
            // A stoppedAt of 0 means the loop ran to its end; both the summary and the JSON test
            // for that.
            stoppedAt = number;
            exitCode = ExitCodeOf(result.outcome);
            break;
        }
        // The summary is written even after a stop, so the counts up to that image are never lost.
        context.out << "images " << first << "-" << last << ": " << saved << " saved, " << missing
                    << " not on the splicer, " << damaged << " damaged, in " << options->folder;
        if (stoppedAt != 0) context.out << "; stopped at image " << stoppedAt;
        context.out << '\n';
        if (context.json) {
            context.json->SetResult([&](JsonWriter& json) {
                json.Key("first").Number(first).Key("last").Number(last).Key("folder").String(options->folder);
                json.Key("saved").Number(saved).Key("missing").Number(missing).Key("damaged").Number(damaged);
                json.Key("stopped_at");
                if (stoppedAt != 0) {
                    json.Number(stoppedAt);
                } else {
                    json.Null();
                }
                json.Key("files").OpenArray();
                for (const auto& [image, path] : files) json.OpenObject().Key("image").Number(image).Key("path").String(path).CloseObject();
                json.CloseArray();
            });
        }
        // Damaged images raise exit 16 only when no other failure set a code; a stop's code wins.
        if (exitCode == kExitOk && damaged > 0) exitCode = kExitBadImage;
        return exitCode;
    };
}

}  // namespace tessaly::cli
