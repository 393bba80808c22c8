/*
 * Turns a verb's output into JSON objects, one per line on one stream. Text written to the stream
 * from Text passes through LineBuffer, which cuts it at each newline and hands each line to
 * SayLine; there it becomes a "message" event and the remembered last text. JobLines maps each job
 * callback to a named event. Event writes only in the Lines shape. Finish must come last: it sends
 * any unended text line, then writes the final object. WriteLine holds the mutex so lines from
 * different threads never interleave.
 */
#include "cli/json_report.h"

#include <algorithm>
#include <ostream>
#include <streambuf>

namespace tessaly::cli {
namespace {

// Text written to it arrives at the report line by line.
class LineBuffer final : public std::streambuf {
public:
    // Holds a reference, so the report must outlive the buffer; the report owns it, which keeps
    // that true.
    explicit LineBuffer(JsonReport& report) : m_report(report) {}
    // A line said without its end still counts.
    void Emit() {
        // An empty pending line is dropped, so text that ends in a newline adds no blank event
        // when Finish calls Emit again.
        if (!m_line.empty()) m_report.SayLine(m_line);
        m_line.clear();
    }

protected:
    // No put area is ever set, so every single character written arrives here or in xsputn. EOF is
    // a flush request, not a character, and is answered with a non-EOF value so the stream does
    // not see a failure.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        Put(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) Put(text[i]);
        return n;
    }

private:
    void Put(char c) {
        if (c == '\n') {
            Emit();
        } else {
            m_line += c;
        }
    }
    JsonReport& m_report;
    std::string m_line;
};

const char* KindName(JobKind kind) {
    switch (kind) {
    case JobKind::HistoryDownload: return "history";
    case JobKind::ImageDownload: return "image";
    case JobKind::FirmwareFiles: return "firmware-files";
    case JobKind::FirmwarePackage: return "firmware-package";
    }
    return "unknown";
}

const char* TextName(JobText id) {
    switch (id) {
    case JobText::Waiting: return "waiting";
    case JobText::ExportNotFound: return "export-not-found";
    case JobText::ImageNotFound: return "image-not-found";
    case JobText::Complete: return "complete";
    case JobText::InvalidFile: return "invalid-file";
    case JobText::Timeout: return "timeout";
    }
    return "unknown";
}

const char* StatusName(JobStatus status) {
    switch (status) {
    case JobStatus::Done: return "done";
    case JobStatus::Failed: return "failed";
    case JobStatus::Cancelled: return "cancelled";
    case JobStatus::Stopped: return "stopped";
    }
    return "unknown";
}

int PercentOf(uint64_t done, uint64_t total) {
    // A zero total counts as complete, and done is capped at total so the result stays within
    // 0..100; for example 2621440 of 5242880 bytes gives 50.
    return total == 0 ? 100 : static_cast<int>(std::min(done, total) * 100 / total);
}

// The job's events, one line each. Progress comes per exchange (ten thousand for a 5 MiB
// history): a line is written when the whole percentage changes, and for the last bytes.
class JobLines final : public JobObserver {
public:
    explicit JobLines(JsonReport& report) : m_report(report) {}

    void JobStarted(JobKind kind) override {
        m_report.Event("start", [&](JsonWriter& json) { json.Key("job").String(KindName(kind)); });
    }
    void ItemListed(int index, const std::string& name) override {
        m_report.Event("item-listed", [&](JsonWriter& json) {
            json.Key("index").Number(index).Key("name").String(name);
        });
    }
    void ItemStarted(const JobItem& item) override {
        // Reset so the first progress call of each item always writes a line, even when it repeats
        // the last item's percentage.
        m_percent = -1;
        m_report.Event("item-start", [&](JsonWriter& json) {
            json.Key("index").Number(item.index).Key("count").Number(item.count).Key("name").String(item.name);
            if (item.size != 0) json.Key("size").Unsigned(item.size);
            if (item.code != 0) json.Key("kind").Number(item.code);
        });
    }
    void Progress(int index, uint64_t done, uint64_t total) override {
        const int percent = PercentOf(done, total);
        // Calls that leave the whole percentage unchanged write nothing; the call that reaches
        // done == total gives 100 and is written once.
        if (percent == m_percent) return;
        m_percent = percent;
        m_report.Event("progress", [&](JsonWriter& json) {
            json.Key("index").Number(index).Key("done").Unsigned(done).Key("total").Unsigned(total);
            json.Key("percent").Number(percent);
        });
    }
    void ItemEnded(int index, int count, bool failed) override {
        m_report.Event("item-end", [&](JsonWriter& json) {
            json.Key("index").Number(index).Key("count").Number(count).Key("failed").Bool(failed);
        });
    }
    void Message(JobText id, const std::string& text) override {
        m_report.Event("message", [&](JsonWriter& json) { json.Key("id").String(TextName(id)).Key("text").String(text); });
    }
    void JobEnded(JobStatus status) override {
        m_report.Event("end", [&](JsonWriter& json) { json.Key("status").String(StatusName(status)); });
    }

private:
    JsonReport& m_report;
    int m_percent = -1;
};

// Stripped from text lines so that events and the error message carry only the message itself.
constexpr std::string_view kProgramPrefix = "tessaly-cli: ";

}  // namespace

// The text stream is built on the buffer and both point back into this object; the buffer is
// declared before the stream, so it is built first and destroyed last.
JsonReport::JsonReport(std::ostream& stream, JsonShape shape)
    : m_stream(stream), m_shape(shape), m_textBuffer(std::make_unique<LineBuffer>(*this)),
      m_text(std::make_unique<std::ostream>(m_textBuffer.get())), m_job(std::make_unique<JobLines>(*this)) {}

JsonReport::~JsonReport() = default;

void JsonReport::WriteLine(const std::string& json) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stream << json << '\n' << std::flush;  // flushed: often read line by line through a pipe
}

void JsonReport::Event(std::string_view name, const JsonFields& fields) {
    // In the Document shape every event is dropped, leaving only the final object.
    if (m_shape != JsonShape::Lines) return;
    JsonWriter json;
    json.OpenObject().Key("format").Number(kJsonFormat).Key("event").String(name);
    if (fields) fields(json);
    json.CloseObject();
    WriteLine(json.Text());
}

void JsonReport::SetResult(const JsonFields& fields) {
    JsonWriter json;
    json.OpenObject();
    fields(json);
    json.CloseObject();
    // Kept as finished JSON text for Finish to splice in with Raw; a later call replaces an
    // earlier one.
    m_result = json.Text();
}

void JsonReport::SayLine(std::string_view line) {
    if (line.starts_with(kProgramPrefix)) line.remove_prefix(kProgramPrefix.size());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The lock is released before Event, because WriteLine takes the same non-recursive mutex.
        m_lastText = line;
    }
    Event("message", [&](JsonWriter& json) { json.Key("text").String(line); });
}

void JsonReport::Finish(int exitCode, std::string_view fallback) {
    // Text not yet ended by a newline still becomes an event, and may become the error message,
    // before the final object is written.
    static_cast<LineBuffer*>(m_textBuffer.get())->Emit();
    JsonWriter json;
    json.OpenObject().Key("format").Number(kJsonFormat);
    // Every run that succeeded has a result, if only an empty one (watch, ended by a signal).
    if (m_result) {
        json.Key("result").Raw(*m_result);
    } else if (exitCode == 0) {
        json.Key("result").OpenObject().CloseObject();
    }
    if (exitCode != 0) {
        std::string message;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The last line said wins over fallback, so the error names what the verb itself last
            // reported.
            message = m_lastText.empty() ? std::string(fallback) : m_lastText;
        }
        json.Key("error").OpenObject().Key("code").Number(exitCode).Key("message").String(message).CloseObject();
    }
    json.CloseObject();
    WriteLine(json.Text());
}

}  // namespace tessaly::cli
