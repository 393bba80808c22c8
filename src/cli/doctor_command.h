// `tessaly-cli doctor`: why a splicer cannot be used here, one line a check with its fix.
#pragma once

#include <string>

#include "cli/verb.h"
#include "doctor/doctor.h"

namespace tessaly::cli {

// The checks as the verb prints them: "PASS  name: reason", a "      fix: ..." line under each
// that does not pass, and a closing count.
std::string DoctorText(const doctor::Findings& findings);

// "checks": [...], "passed": N, "warnings": N, "failed": N, into an open object.
void WriteDoctorResult(JsonWriter& json, const doctor::Findings& findings);

VerbEntry DefineDoctor(CLI::App& command);

}  // namespace tessaly::cli
