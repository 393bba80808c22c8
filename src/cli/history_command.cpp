/*
 * Defines the history verb: a CSV output option, a footer with the output help and the shared
 * receive exit codes, and a run that receives the history export once.
 */
#include "cli/history_command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "cli/exit_codes.h"
#include "history/history_texts.h"
#include "cli/receive_terminal.h"

namespace tessaly::cli {

VerbEntry DefineHistory(CLI::App& command) {
    auto output = std::make_shared<std::string>();
    AddOutputOption(command, *output, "CSV", history::kCsvExtension);
    command.footer(OutputHelp("FS_History_<time>.csv") + ReceiveExitCodesHelp(command.get_name()));
    return [output](const VerbContext& context) {
        return ReceiveOnce(context, history::ReceiveMode::History, *output);
    };
}

}  // namespace tessaly::cli
