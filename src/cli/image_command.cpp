#include "cli/image_command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "cli/exit_code_help.h"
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
    AddOutputOption(command, options->output, "BMP", history::kBmpExtension);
    // Taken as text: a negative or malformed number must reach the range check, not the parser.
    command.add_option("N", options->number, "image number, " + ImageRangeText())->required()->type_name("N");
    command.footer(OutputHelp("<date>-<time>.bmp") + ReceiveExitCodesHelp(command.get_name()));
    return [options](const VerbContext& context) {
        // Refused before the splicer is looked for: nothing would be sent anyway.
        const int number = history::ParseImageNumber(options->number);
        if (number < history::kFirstImage || number > history::kLastImage) {
            context.err << "tessaly-cli: " << history::kTextImageOutOfLimit << '\n';
            return kExitImageOutOfLimit;
        }
        return ReceiveOnce(context, history::ReceiveMode::Image, options->output, number);
    };
}

}  // namespace tessaly::cli
