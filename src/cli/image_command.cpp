#include "cli/image_command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "cli/exit_codes.h"
#include "history/history_texts.h"
#include "cli/receive_terminal.h"

namespace tessaly::cli {

VerbEntry DefineImage(CLI::App& command) {
    struct Options {
        std::string output;
        std::string number;
    };
    auto options = std::make_shared<Options>();
    command.add_option("-o,--output", options->output,
                       "BMP file (\".bmp\" added unless named), a folder, or -")
        ->type_name("FILE");
    // Taken as text: a negative or malformed number must reach the range check, not the parser.
    command.add_option("N", options->number, "image number, " + ImageRangeText())->required()->type_name("N");
    command.footer(std::string("Without -o the file is <date>-<time>.bmp in the current folder; -o DIR\n"
                               "puts that name in DIR. Such a name never replaces a file: -2, -3... is\n"
                               "added. A file named by -o is replaced, keeping its mode (not when it is\n"
                               "read-only); a link leads to its target; a pipe or device is written into.\n") +
                   ReceiveExitCodesHelp(command.get_name()));
    return [options](const VerbContext& context) {
        // Refused before the splicer is looked for: nothing would be sent anyway.
        const int number = history::ParseImageNumber(options->number);
        if (number < history::kFirstImage || number > history::kLastImage) {
            context.err << "tessaly-cli: " << history::kTextImageOutOfLimit << '\n';
            return kExitImageOutOfLimit;
        }
        return ReceiveOnce(context, history::ReceiveMode::Image, options->output, options->number);
    };
}

}  // namespace tessaly::cli
