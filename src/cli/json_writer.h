// A JSON text built value by value, for tessaly-cli --json: objects and arrays nest, and the
// writer puts the commas and the escapes. Strings are taken as UTF-8; what the splicer sends is
// device text, so a byte that is no part of valid UTF-8 becomes U+FFFD rather than reaching a
// parser that would refuse the whole line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::cli {

class JsonWriter {
public:
    JsonWriter& OpenObject();
    JsonWriter& CloseObject();
    JsonWriter& OpenArray();
    JsonWriter& CloseArray();
    // The key of the next value in the open object.
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view text);
    JsonWriter& Number(int64_t value);
    JsonWriter& Unsigned(uint64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // A JSON text made by another writer, as the next value.
    JsonWriter& Raw(std::string_view json);

    const std::string& Text() const { return m_text; }

private:
    void BeforeValue();
    std::string m_text;
    // Per open container: whether a value is in it yet.
    std::vector<bool> m_hasValue;
    bool m_afterKey = false;
};

// `text` as a JSON string, quotes included: control characters, DEL, U+2028 and U+2029 escaped,
// valid UTF-8 passed through, every byte of an invalid sequence replaced by U+FFFD.
void AppendJsonString(std::string_view text, std::string& out);

}  // namespace tessaly::cli
