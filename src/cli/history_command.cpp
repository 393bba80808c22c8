#include "cli/history_command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "cli/exit_codes.h"
#include "cli/receive_terminal.h"

namespace tessaly::cli {

VerbEntry DefineHistory(CLI::App& command) {
    auto output = std::make_shared<std::string>();
    command.add_option("-o,--output", *output,
                       "CSV file (\".csv\" added unless named), a folder, or -")
        ->type_name("FILE");
    command.footer(std::string("Without -o the file is FS_History_<time>.csv in the current folder; -o DIR\n"
                               "puts that name in DIR. Such a name never replaces a file: -2, -3... is\n"
                               "added. A file named by -o is replaced, keeping its mode (not when it is\n"
                               "read-only); a link leads to its target; a pipe or device is written into.\n") +
                   ReceiveExitCodesHelp(command.get_name()));
    return [output](const VerbContext& context) {
        return ReceiveOnce(context, history::ReceiveMode::History, *output, {});
    };
}

}  // namespace tessaly::cli
