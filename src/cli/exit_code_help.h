// The "Exit codes:" list of every --help, made from one table of help texts (exit_code_help.cpp),
// so that a code reads the same in the program's list and in each verb's.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tessaly::cli {

// The name of the program's own list, as against a verb's (the verb's name).
inline constexpr std::string_view kProgramHelpList = "tessaly-cli";

// "Exit codes:" and one line for each of `codes`, in their order: the line the table has for the
// list named `list` (kProgramHelpList, or a verb's name) where it has one, else the code's
// shared line. No newline after the last line. Throws std::logic_error for a code the table
// does not know.
std::string ExitCodesHelp(std::string_view list, std::initializer_list<int> codes);

// The help text of `code` in the list named `list`, for a JSON error that has no text of its
// own; a code the table does not know gives "exit code N".
std::string ExitCodeText(std::string_view list, int code);

// The image numbers the splicer keeps, as the help texts give them ("1 to 500").
std::string ImageRangeText();

}  // namespace tessaly::cli
