// The verb table. To add a verb: write its module (a Define function returning the entry
// point), add one line here and its source file to CMakeLists.txt.
#include "verb.h"

#include "flash_command.h"
#include "info_command.h"
#include "watch_command.h"

namespace tessaly::cli {

namespace {

constexpr Verb kVerbs[] = {
    {"info", "Identify the attached splicer and print the status line", true, &DefineInfo},
    {"flash", "Send firmware images or a package to the splicer", false, &DefineFlash},
    {"watch", "Show the connection state as splicers come and go", true, &DefineWatch},
};

}  // namespace

std::span<const Verb> Verbs() { return kVerbs; }

}  // namespace tessaly::cli
