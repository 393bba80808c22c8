#include "history_command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "exit_codes.h"
#include "receive_terminal.h"

namespace tessaly::cli {

VerbEntry DefineHistory(CLI::App& command) {
    auto output = std::make_shared<std::string>();
    command.add_option("-o,--output", *output, "CSV file (\".csv\" added unless the name holds it)")
        ->type_name("FILE");
    command.footer(std::string("Without -o the file is FS_History_<time>.csv in the current folder.\n") +
                   kReceiveExitCodesHelp);
    return [output](const VerbContext& context) {
        return ReceiveOnce(context, history::ReceiveMode::History, *output, {});
    };
}

}  // namespace tessaly::cli
