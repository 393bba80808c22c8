#include "image_command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "exit_codes.h"
#include "history_texts.h"
#include "receive_terminal.h"

namespace tessaly::cli {

VerbEntry DefineImage(CLI::App& command) {
    struct Options {
        std::string output;
        std::string number;
    };
    auto options = std::make_shared<Options>();
    command.add_option("-o,--output", options->output, "BMP file (\".bmp\" added unless the name holds it)")
        ->type_name("FILE");
    // Taken as text: a negative or malformed number must reach the range check, not the parser.
    command.add_option("N", options->number, "image number, 1 to 500")->required()->type_name("N");
    command.footer(std::string("Without -o the file is <date>-<time>.bmp in the current folder.\n") +
                   kReceiveExitCodesHelp);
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
