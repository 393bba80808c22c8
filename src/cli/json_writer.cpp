/*
 * Builds JSON text in one string. BeforeValue decides before each value whether a comma goes
 * first: a stack holds, for each open container, whether it has a value yet, and a flag marks the
 * value that follows a key. AppendJsonString escapes strings and uses ValidSequence to check UTF-8
 * at each non-ASCII byte. Callers must pair each open with its close and give keys only inside
 * objects.
 */
#include "cli/json_writer.h"

#include <cstdio>

namespace tessaly::cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at the front of `text`, or 0. Overlong forms,
// surrogates and code points beyond U+10FFFF are not valid.
size_t ValidSequence(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    uint32_t cp = 0;
    // ASCII is always one byte. The text must not be empty, as byte 0 is read first.
    if (lead < 0x80) return 1;
    // C0 and C1 are rejected as leads because every two-byte form they start would be overlong;
    // lone continuation bytes 0x80..0xBF and leads above F4 fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i) & 0x3Fu);
    }
    // For example ED A0 80 decodes to 0xD800, a surrogate, and E0 80 80 decodes to 0, an overlong
    // form: both return 0.
    if (length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return length;
}

}  // namespace

void AppendJsonString(std::string_view text, std::string& out) {
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80) {
            const size_t length = ValidSequence(text.substr(i));
            if (length == 0) {
                out += kReplacement;
                // Only the lead byte is replaced, and the scan resumes at the next byte. So E2 80
                // followed by 'A' gives two replacements and then 'A'.
                ++i;
                continue;
            }
            const std::string_view sequence = text.substr(i, length);
            // Valid JSON, but they end a line in JavaScript: escaped for whoever evals a line.
            if (sequence == "\xE2\x80\xA8") {
                out += "\\u2028";
            } else if (sequence == "\xE2\x80\xA9") {
                out += "\\u2029";
            } else {
                out += sequence;
            }
            i += length;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

void JsonWriter::BeforeValue() {
    if (m_afterKey) {
        // A value after a key takes no comma of its own; the key already placed one if needed.
        m_afterKey = false;
        return;
    }
    if (!m_hasValue.empty()) {
        // At top level, with no container open, no comma is ever written.
        if (m_hasValue.back()) m_text += ',';
        m_hasValue.back() = true;
    }
}

JsonWriter& JsonWriter::OpenObject() {
    BeforeValue();
    m_text += '{';
    m_hasValue.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::CloseObject() {
    m_text += '}';
    m_hasValue.pop_back();
    return *this;
}

JsonWriter& JsonWriter::OpenArray() {
    BeforeValue();
    m_text += '[';
    m_hasValue.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::CloseArray() {
    m_text += ']';
    m_hasValue.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    BeforeValue();
    AppendJsonString(key, m_text);
    m_text += ':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
    BeforeValue();
    AppendJsonString(text, m_text);
    return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
    BeforeValue();
    m_text += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Unsigned(uint64_t value) {
    BeforeValue();
    m_text += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    m_text += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    m_text += "null";
    return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
    BeforeValue();
    // The text is inserted as given and counted as one value, so it must be complete JSON.
    m_text += json;
    return *this;
}

}  // namespace tessaly::cli
