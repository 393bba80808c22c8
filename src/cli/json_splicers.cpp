/*
 * Maps splicer records and watch events to JSON, all through WriteSplicer, so each verb names a
 * splicer with the same keys. SetInfoResult and SetListResult set a report's result, and
 * ReportWatchEvent writes one event.
 */
#include "cli/json_splicers.h"

#include <cstdio>
#include <ctime>

#include "platform/calendar.h"

namespace tessaly::cli {

std::string JsonTime(std::chrono::system_clock::time_point time) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Seconds and fraction come from one millisecond count, so they agree: 1700000000123 ms gives
    // seconds 1700000000 and fraction 123.
    const auto seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
    platform::UtcTime(seconds, utc);
    char text[40];
    const size_t used = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // The fraction goes right after strftime's output; 40 bytes leaves room for the 19 characters
    // of date and time plus ".123Z".
    std::snprintf(text + used, sizeof text - used, ".%03dZ", static_cast<int>(millis % 1000));
    return text;
}

SplicerRecord IdentifiedSplicer(const DeviceIdentity& identity) {
    SplicerRecord splicer;
    splicer.identified = true;
    splicer.identity = identity;
    return splicer;
}

SplicerRecord UnidentifiedSplicer(std::string reason) {
    SplicerRecord splicer;
    splicer.reason = std::move(reason);
    return splicer;
}

void WriteSplicer(JsonWriter& json, const SplicerRecord& splicer) {
    json.OpenObject();
    if (!splicer.port.empty()) json.Key("port").String(splicer.port);
    // An unknown bus or device is -1 and is left out rather than written.
    if (splicer.bus >= 0) json.Key("bus").Number(splicer.bus);
    if (splicer.device >= 0) json.Key("device").Number(splicer.device);
    json.Key("identified").Bool(splicer.identified);
    // The identity is read only when identified; otherwise it holds a default DeviceIdentity that
    // is never written.
    if (splicer.identified) {
        json.Key("serial").String(splicer.identity.Serial());
        json.Key("model").Number(splicer.identity.Model());
        json.Key("version").String(FormatVersion(splicer.identity.Version()));
    }
    // The reason does not depend on identified and is written whenever it is not empty.
    if (!splicer.reason.empty()) json.Key("reason").String(splicer.reason);
    json.CloseObject();
}

void SetInfoResult(JsonReport& report, const DeviceIdentity& identity) {
    report.SetResult([&](JsonWriter& json) {
        // Key leaves the writer expecting a value, which WriteSplicer's OpenObject supplies
        // without a comma.
        json.Key("connected").Bool(true).Key("splicer");
        WriteSplicer(json, IdentifiedSplicer(identity));
    });
}

void SetListResult(JsonReport& report, const std::vector<SplicerRecord>& splicers) {
    report.SetResult([&](JsonWriter& json) {
        json.Key("splicers").OpenArray();
        for (const SplicerRecord& splicer : splicers) WriteSplicer(json, splicer);
        json.CloseArray();
    });
}

namespace {

const char* EventName(WatchEventKind kind) {
    switch (kind) {
    case WatchEventKind::Arrived: return "arrived";
    case WatchEventKind::Identified: return "identified";
    case WatchEventKind::Unidentified: return "unidentified";
    case WatchEventKind::OpenFailed: return "open-failed";
    case WatchEventKind::Left: return "left";
    }
    return "unknown";
}

}  // namespace

void ReportWatchEvent(JsonReport& report, const WatchRecord& event) {
    report.Event(EventName(event.kind), [&](JsonWriter& json) {
        json.Key("time").String(JsonTime(event.time)).Key("splicer");
        WriteSplicer(json, event.splicer);
    });
}

}  // namespace tessaly::cli
