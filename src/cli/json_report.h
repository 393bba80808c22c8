// tessaly-cli --json: one stream of JSON objects, one a line, each carrying "format". A verb's
// events (the job's, or watch's) come first, then one final object that holds the result, the
// error when the exit code is not 0, or both. The format is described in docs/json-format.md;
// a change to what is written here changes that document and its schema.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/job.h"
#include "cli/json_writer.h"

namespace tessaly::cli {

// Carried by every object written; raised only when a key changes its meaning or goes away.
inline constexpr int kJsonFormat = 1;

// What --json makes of a verb: one document (the final object alone), or JSON Lines (events,
// then the final object).
enum class JsonShape { None, Document, Lines };

using JsonFields = std::function<void(JsonWriter&)>;

class JsonReport {
public:
    // `stream`: standard output, or standard error when the verb's file goes to standard output.
    JsonReport(std::ostream& stream, JsonShape shape);
    ~JsonReport();
    JsonReport(const JsonReport&) = delete;
    JsonReport& operator=(const JsonReport&) = delete;

    // {"format":1,"event":NAME,...}: `fields` writes the rest into the open object. A document
    // holds no events: nothing is written then.
    void Event(std::string_view name, const JsonFields& fields = {});
    // The final object's "result"; the last one set is written.
    void SetResult(const JsonFields& fields);
    // What the verb says in text on standard error, line by line: "message" events (without the
    // "tessaly-cli: " in front), the last one kept as the error's message.
    std::ostream& Text() { return *m_text; }
    // The job's events as JSON Lines (a progress event at each whole percent and at the end).
    JobObserver& Job() { return *m_job; }
    // Writes the final object; when `exitCode` is not 0 it holds the error, whose message is the
    // last line of text, else `fallback`.
    void Finish(int exitCode, std::string_view fallback);

    // One line of text said: the event, and the error's message to be.
    void SayLine(std::string_view line);

private:
    void WriteLine(const std::string& json);
    std::ostream& m_stream;
    const JsonShape m_shape;
    std::mutex m_mutex;  // log records may come from another thread
    std::optional<std::string> m_result;
    std::string m_lastText;
    std::unique_ptr<std::streambuf> m_textBuffer;
    std::unique_ptr<std::ostream> m_text;
    std::unique_ptr<JobObserver> m_job;
};

}  // namespace tessaly::cli
