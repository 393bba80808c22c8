#include "history_command.h"

#include <CLI/CLI.hpp>

#include <cstring>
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
        IgnoreFileSizeSignal();
        CLibUSB link(*context.usb);
        if (const int code = OpenSplicer(link, context.err); code != kExitOk) return code;
        TerminalReceiveHost host(context.err, *output, {});
        const history::ReceiveResult result = history::Receive(history::ReceiveMode::History, &link, host.Host());
        host.EndLine();
        if (result.outcome == history::ReceiveOutcome::Saved) context.out << result.path << '\n';
        if (result.outcome == history::ReceiveOutcome::CreateFailed)
            context.err << "tessaly-cli: " << result.path << ": " << std::strerror(result.error) << '\n';
        return ExitCodeOf(result.outcome);
    };
}

}  // namespace tessaly::cli
