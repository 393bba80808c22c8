// The lines of tessaly-cli watch: "YYYY-MM-DD HH:MM:SS  <text>".
#pragma once

#include <optional>
#include <regex>
#include <string>

namespace tessaly::testing {

// The text after the timestamp, or what the line was instead.
inline std::string TextAfterTimestamp(const std::optional<std::string>& line) {
    if (!line) return "(no line)";
    static const std::regex form(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}  (.*)$)");
    std::smatch m;
    if (!std::regex_match(*line, m, form)) return "(no timestamp) " + *line;
    return m[1];
}

}  // namespace tessaly::testing
