// The JSON report of tessaly-cli --json without the program: the final object, message lines,
// and the shapes of `list` and `watch` that the verbs fill from plain records.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "cli/json_report.h"
#include "cli/json_splicers.h"

namespace {

using namespace tessaly::cli;

// Lays out the identity bytes the tests read back: the marker at byte 0, the model at byte 1, the
// serial's bytes from byte 2 on, and the version low byte first at bytes 26 and 27, so 210 becomes
// 0xD2 then 0x00. A serial must stay within 24 bytes, or it reaches the version's bytes.
tessaly::DeviceIdentity Identity(const std::string& serial, uint8_t model, uint16_t version) {
    tessaly::DeviceIdentity identity;
    identity.bytes[0] = tessaly::kIdentityMarker;
    identity.bytes[1] = model;
    for (size_t i = 0; i < serial.size(); ++i) identity.bytes[2 + i] = static_cast<uint8_t>(serial[i]);
    identity.bytes[26] = static_cast<uint8_t>(version & 0xFF);
    identity.bytes[27] = static_cast<uint8_t>(version >> 8);
    return identity;
}

TEST(JsonReport, TheFinalObjectHoldsTheResultTheErrorOrBoth) {
    struct Case {
        const char* what;
        JsonShape shape;
        bool result;
        const char* text;  // said on the text stream
        int exitCode;
        const char* lines;
    };
    // Finish uses its message only when nothing was said on the text stream. Otherwise the error's
    // message is the last line said, with the "tessaly-cli: " prefix dropped. The Lines shape also
    // writes each line said as a message event before the final object; the Document shape writes
    // none. A result that was set stays beside an error.
    const Case cases[] = {
        {"success", JsonShape::Lines, true, "", 0, "{\"format\":1,\"result\":{\"n\":1}}\n"},
        {"success without a result", JsonShape::Lines, false, "", 0, "{\"format\":1,\"result\":{}}\n"},
        {"an error with no text: the fallback", JsonShape::Document, false, "", 2,
         "{\"format\":1,\"error\":{\"code\":2,\"message\":\"no splicer found\"}}\n"},
        {"the last line said is the message, without the program's name", JsonShape::Lines, false,
         "tessaly-cli: first\ntessaly-cli: second\n", 15,
         "{\"format\":1,\"event\":\"message\",\"text\":\"first\"}\n"
         "{\"format\":1,\"event\":\"message\",\"text\":\"second\"}\n"
         "{\"format\":1,\"error\":{\"code\":15,\"message\":\"second\"}}\n"},
        {"a document holds no events", JsonShape::Document, false, "tessaly-cli: why\n", 3,
         "{\"format\":1,\"error\":{\"code\":3,\"message\":\"why\"}}\n"},
        {"a line without its end still counts", JsonShape::Lines, true, "cut", 16,
         "{\"format\":1,\"event\":\"message\",\"text\":\"cut\"}\n"
         "{\"format\":1,\"result\":{\"n\":1},\"error\":{\"code\":16,\"message\":\"cut\"}}\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream stream;
        JsonReport report(stream, c.shape);
        report.Text() << c.text;
        // Without SetResult, a success still carries an empty result object.
        if (c.result) report.SetResult([](JsonWriter& json) { json.Key("n").Number(1); });
        report.Finish(c.exitCode, "no splicer found");
        EXPECT_EQ(stream.str(), c.lines) << c.what;
    }
}

TEST(JsonReport, ListAndWatchShapes) {
    std::ostringstream stream;
    JsonReport report(stream, JsonShape::Lines);
    // Model 0x1F appears as 31 and version 210 as "2.1.0", in both the event and the list.
    SplicerRecord first = IdentifiedSplicer(Identity("AB1234", 0x1F, 210));
    first.port = "1-2.3";
    first.bus = 1;
    first.device = 7;
    // An unidentified record carries identified false and its reason instead of a serial, model
    // and version.
    SplicerRecord second = UnidentifiedSplicer("cannot claim interface 0");
    second.port = "1-4";
    second.bus = 1;
    second.device = 9;
    SetListResult(report, {first, second});

    WatchRecord event;
    event.kind = WatchEventKind::Left;
    event.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797203401123));
    event.splicer = first;
    // The event line is written at once, but the list set before it waits for Finish, so the event
    // comes first in the stream. The time keeps its milliseconds as a .123 fraction in UTC, marked
    // Z.
    ReportWatchEvent(report, event);
    report.Finish(0, {});
    EXPECT_EQ(stream.str(),
              "{\"format\":1,\"event\":\"left\",\"time\":\"2026-12-13T23:10:01.123Z\",\"splicer\":{\"port\":\"1-2.3\","
              "\"bus\":1,\"device\":7,\"identified\":true,\"serial\":\"AB1234\",\"model\":31,\"version\":\"2.1.0\"}}\n"
              "{\"format\":1,\"result\":{\"splicers\":[{\"port\":\"1-2.3\",\"bus\":1,\"device\":7,\"identified\":true,"
              "\"serial\":\"AB1234\",\"model\":31,\"version\":\"2.1.0\"},{\"port\":\"1-4\",\"bus\":1,\"device\":9,"
              "\"identified\":false,\"reason\":\"cannot claim interface 0\"}]}}\n");
}

}  // namespace
