// What the history tests share: recording fakes for everything the receive procedure asks of
// its page, a scratch folder, and a splicer on the in-process virtual bus.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "history/receive.h"
#include "history/receive_picture.h"
#include "recording_canvas.h"
#include "scratch_folder.h"
#include "virtual_usb.h"

namespace tessaly::history::testing {

using Bytes = std::vector<uint8_t>;

// The job events as one line each, in the order reported, passed on to `next`.
struct EventLog final : JobObserver {
    explicit EventLog(JobObserver* following = nullptr) : next(following) {}
    JobObserver* next;
    std::vector<std::string> lines;

    void JobStarted(JobKind kind) override {
        lines.push_back(std::string("started ") + (kind == JobKind::HistoryDownload ? "history" : "image"));
        if (next) next->JobStarted(kind);
    }
    void ItemStarted(const JobItem& item) override {
        lines.push_back("item " + item.name);
        if (next) next->ItemStarted(item);
    }
    void Progress(int index, uint64_t done, uint64_t total) override {
        lines.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
        if (next) next->Progress(index, done, total);
    }
    void ItemEnded(int index, int count, bool failed) override {
        lines.push_back(failed ? "item failed" : "item done");
        if (next) next->ItemEnded(index, count, failed);
    }
    void Message(JobText id, const std::string& text) override {
        lines.push_back("message " + text);
        if (next) next->Message(id, text);
    }
    void JobEnded(JobStatus status) override {
        const char* names[] = {"done", "failed", "cancelled", "stopped"};
        lines.push_back(std::string("ended ") + names[static_cast<int>(status)]);
        if (next) next->JobEnded(status);
    }
};

// Records every call, as one line each, in the order made. The procedure's events reach the
// status area through the page's picture, as on the page.
struct RecordingHost : ReceiveUi, SettingsStore, Clock {
    tessaly::testing::RecordingCanvas canvas;  // the status area
    std::vector<std::string> errors;   // message boxes
    std::vector<std::string> dialogs;  // "default name | label|pattern||"
    std::optional<std::string> answer;  // what the save dialog returns; nothing = cancel
    SaveKind answerKind = SaveKind::Chosen;
    std::string imageText = "1";
    std::map<std::string, std::string> settings;
    std::tm now{};
    // The monotonic clock stands still unless a test lets each reading advance it.
    std::chrono::steady_clock::time_point monotonic{};
    std::chrono::microseconds tick{0};

    RecordingHost() {
        now.tm_year = 2026 - 1900;
        now.tm_mon = 11;
        now.tm_mday = 12;
        now.tm_hour = 9;
        now.tm_min = 5;
        now.tm_sec = 7;
    }

    void ShowError(const std::string& text) override { errors.push_back(text); }
    std::optional<SaveTarget> AskSavePath(const std::string& name, const FileFilter& filter) override {
        dialogs.push_back(name + " | " + filter.label + "|" + filter.pattern + "||");
        if (!answer) return std::nullopt;
        return SaveTarget{*answer, answerKind};
    }

    std::string GetProfileString(const std::string& section, const std::string& key) override {
        auto it = settings.find(section + "/" + key);
        return it == settings.end() ? std::string() : it->second;
    }
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override {
        settings[section + "/" + key] = value;
        return true;
    }
    std::tm LocalNow() override { return now; }
    std::chrono::steady_clock::time_point MonotonicNow() override {
        const auto reading = monotonic;
        monotonic += tick;
        return reading;
    }

    CReceivePicture picture{canvas, *this};
    EventLog events{&picture};
    const StopToken* stop = nullptr;

    ReceiveHost Host() { return ReceiveHost{events, *this, *this, *this, {}, stop}; }
    std::vector<std::string> Drawn() const { return canvas.Calls(); }
    // What the last frame drew last, when the status area's last call presented it.
    std::string LastPresented() const {
        const std::vector<std::string> calls = canvas.Calls();
        if (calls.size() < 2 || calls.back() != "present") return "(no frame presented last)";
        return calls[calls.size() - 2];
    }
};

// A path's text as UTF-8, whatever the system's narrow code page; and a path from such text.
inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
inline std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline Bytes ReadFile(const std::string& utf8) { return ReadFile(PathOf(utf8)); }

inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(Utf8Of(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

class ReceiveTest : public ::testing::Test {
protected:
    tessaly::testing::AttachedSplicer s;
    RecordingHost host;
    tessaly::testing::ScratchFolder scratch{"tessaly-history"};
    const std::filesystem::path& folder = scratch.Path();

    void SetUp() override { s.splicer->ClearRequests(); }

    // The image number as the page and the command line take it: from a text.
    ReceiveResult Run(ReceiveMode mode) { return Receive(mode, &s.link, host.Host(), ParseImageNumber(host.imageText)); }
    std::string In(const std::string& name) const { return Utf8Of(folder / PathOf(name)); }
};

}  // namespace tessaly::history::testing
