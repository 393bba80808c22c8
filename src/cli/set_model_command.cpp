/*
 * Defines the set-model verb. Its one positional is read as text and must be a single digit below
 * history::kModelCodeCount; only then is the splicer opened and the code written, so bad input
 * never reaches the splicer. For example "3" writes 3, while "12" and "a" return kExitUsage.
 */
#include "cli/set_model_command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "cli/exit_code_help.h"
#include "cli/exit_codes.h"
#include "history/model_code.h"
#include "cli/receive_terminal.h"

namespace tessaly::cli {

VerbEntry DefineSetModel(CLI::App& command) {
    // This is held by a shared_ptr because CLI11 writes into it during parsing, after this
    // function has returned; the entry lambda's copy keeps it alive until then.
    auto index = std::make_shared<std::string>();
    command.add_option("INDEX", *index, "model code, 0 to 5")->required()->type_name("INDEX");
    command.footer(ExitCodesHelp(command.get_name(), {kExitOk, kExitNotFound, kExitOpenFailed, kExitNoUsbLibrary, kExitAmbiguous,
                                                      kExitWriteFailed, kExitUsage}));
    return [index](const VerbContext& context) {
        const std::string& text = *index;
        if (text.size() != 1 || text[0] < '0' || text[0] >= '0' + history::kModelCodeCount) {
            context.err << "tessaly-cli: set-model: INDEX must be a number from 0 to 5, not '" << text
                        << "'; nothing was sent\n";
            return kExitUsage;
        }
        CLibUSB link(*context.usb);
        if (const int code = OpenSplicer(link, context.choice, context.err); code != kExitOk) return code;
        const int written = history::WriteModelCode(link, text[0] - '0');
        // WriteModelCode's result must be exactly 8. A result of 0 becomes kExitNotFound, and any
        // other value becomes kExitWriteFailed.
        if (written != 8) {
            context.err << "tessaly-cli: the model code could not be written\n";
            return written == 0 ? kExitNotFound : kExitWriteFailed;
        }
        context.out << "Model code " << text << " written.\n";
        if (context.json) context.json->SetResult([&](JsonWriter& json) { json.Key("model_code").Number(text[0] - '0'); });
        return kExitOk;
    };
}

}  // namespace tessaly::cli
