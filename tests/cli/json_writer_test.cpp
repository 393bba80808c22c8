// The JSON writer of tessaly-cli --json: what any text becomes, and how values nest.
#include <gtest/gtest.h>

#include <string>

#include "cli/json_writer.h"

namespace {

using tessaly::cli::AppendJsonString;
using tessaly::cli::JsonWriter;

// Returns the literal that AppendJsonString appends to an empty string, so each case compares the
// whole literal, quotes included.
std::string Quoted(const std::string& text) {
    std::string out;
    AppendJsonString(text, out);
    return out;
}

TEST(JsonWriter, StringsAreEscapedAndInvalidUtf8Replaced) {
    struct Case {
        const char* what;
        std::string text;
        std::string json;
    };
    // The UTF-8 bytes of U+FFFD, the replacement character.
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "AB1234", "\"AB1234\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"named controls", "\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {"other controls and DEL", std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {"NUL inside", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"valid two, three and four bytes", "Z\xC3\x96 \xE2\x82\xAC \xF0\x9F\x94\x8C", "\"Z\xC3\x96 \xE2\x82\xAC \xF0\x9F\x94\x8C\""},
        {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
        // What a splicer's Windows-1252 text looks like when taken for UTF-8.
        {"a lone high byte", "Z\xD6-42", "\"Z" + fffd + "-42\""},
        {"a byte no sequence starts with", "\xFF", "\"" + fffd + "\""},
        {"a sequence cut at the end", "a\xE2\x82", "\"a" + fffd + fffd + "\""},
        {"a continuation byte alone", "\x80z", "\"" + fffd + "z\""},
        {"overlong", "\xC0\x80", "\"" + fffd + fffd + "\""},
        {"overlong three bytes", "\xE0\x80\xAF", "\"" + fffd + fffd + fffd + "\""},
        {"a surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Quoted(c.text), c.json) << c.what;
}

TEST(JsonWriter, CommasFollowTheNesting) {
    JsonWriter json;
    // Commas go only between siblings of the same object or array: a key's value follows its
    // colon, and empty containers print as {} and [].
    json.OpenObject().Key("format").Number(1).Key("a").OpenArray();
    // 18446744073709551615 is the largest 64-bit unsigned value, which Unsigned prints whole.
    json.Number(-2).Unsigned(18446744073709551615u).OpenObject().CloseObject().Bool(false).Null();
    json.OpenArray().CloseArray().String("x").CloseArray();
    // Raw puts its text in verbatim as the value of "d".
    json.Key("b").OpenObject().Key("c").Bool(true).Key("d").Raw("{\"e\":1}").CloseObject().CloseObject();
    EXPECT_EQ(json.Text(),
              "{\"format\":1,\"a\":[-2,18446744073709551615,{},false,null,[],\"x\"],\"b\":{\"c\":true,\"d\":{\"e\":1}}}");
}

}  // namespace
