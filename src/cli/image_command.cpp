#include "image_command.h"

#include <CLI/CLI.hpp>

#include <cstring>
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
        IgnoreFileSizeSignal();
        CLibUSB link(*context.usb);
        if (const int code = OpenSplicer(link, context.err); code != kExitOk) return code;
        TerminalReceiveHost host(context.err, options->output, options->number);
        const history::ReceiveResult result = history::Receive(history::ReceiveMode::Image, &link, host.Host());
        host.EndLine();
        if (result.outcome == history::ReceiveOutcome::Saved) context.out << result.path << '\n';
        if (result.outcome == history::ReceiveOutcome::CreateFailed)
            context.err << "tessaly-cli: " << result.path << ": " << std::strerror(result.error) << '\n';
        return ExitCodeOf(result.outcome);
    };
}

}  // namespace tessaly::cli
