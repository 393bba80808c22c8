/*
 * Runs the doctor checks once per call and prints the findings either as text lines or as one JSON
 * result, then maps failures to the exit code. DoctorText and WriteDoctorResult walk
 * findings.checks in the same order and close with the same three counts from Findings::Count, so
 * both forms carry the same checks and totals. DefineDoctor only sets the help footer and returns
 * the verb's action, which runs the checks when it is called.
 */
#include "cli/doctor_command.h"

#include <CLI/CLI.hpp>

#include <ostream>

#include "cli/exit_code_help.h"
#include "cli/exit_codes.h"

namespace tessaly::cli {

std::string DoctorText(const doctor::Findings& findings) {
    std::string text;
    for (const doctor::Check& c : findings.checks) {
        text += std::string(doctor::StatusWord(c.status)) + "  " + c.name + ": " + c.reason + "\n";
        if (!c.fix.empty()) text += "      fix: " + c.fix + "\n";
    }
    // Only "warning" changes with its number; "passed" and "failed" read the same for any count,
    // e.g. 1 pass, 1 warn and 0 fails give "1 passed, 1 warning, 0 failed".
    const int failed = findings.Count(doctor::Status::Fail), warned = findings.Count(doctor::Status::Warn);
    text += std::to_string(findings.Count(doctor::Status::Pass)) + " passed, " + std::to_string(warned) +
            (warned == 1 ? " warning, " : " warnings, ") + std::to_string(failed) + " failed\n";
    return text;
}

void WriteDoctorResult(JsonWriter& json, const doctor::Findings& findings) {
    json.Key("checks").OpenArray();
    for (const doctor::Check& c : findings.checks) {
        json.OpenObject().Key("check").String(c.key).Key("name").String(c.name);
        json.Key("status").String(doctor::StatusKey(c.status)).Key("reason").String(c.reason);
        // The "fix" key is left out when there is no fix, just as the text form leaves out its fix
        // line.
        if (!c.fix.empty()) json.Key("fix").String(c.fix);
        json.CloseObject();
    }
    json.CloseArray();
    json.Key("passed").Number(findings.Count(doctor::Status::Pass));
    json.Key("warnings").Number(findings.Count(doctor::Status::Warn));
    json.Key("failed").Number(findings.Count(doctor::Status::Fail));
}

VerbEntry DefineDoctor(CLI::App& command) {
    command.footer(
        "Checks what a splicer needs here: the USB library, the splicers the system\n"
        "sees, the udev rule, each splicer's access (opened and closed again), the\n"
        "staging folder, the graphical session. Prints PASS, WARN or FAIL with the\n"
        "reason, and under each that does not pass the command that fixes it. Changes\n"
        "nothing. With --json: one document, {\"checks\": [...], ...}.\n" +
        ExitCodesHelp(command.get_name(), {kExitOk, kExitDoctorFailed, kExitUsage}));
    return [](const VerbContext& context) {
        const doctor::Findings findings = doctor::RunChecks();
        // A non-null json writer selects JSON output; the result then goes through SetResult and
        // nothing is written to context.out.
        if (context.json != nullptr) {
            context.json->SetResult([&](JsonWriter& json) { WriteDoctorResult(json, findings); });
        } else {
            context.out << DoctorText(findings);
        }
        // Warnings alone keep kExitOk; only at least one Fail gives kExitDoctorFailed.
        return findings.Count(doctor::Status::Fail) > 0 ? kExitDoctorFailed : kExitOk;
    };
}

}  // namespace tessaly::cli
