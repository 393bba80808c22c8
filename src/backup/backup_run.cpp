// One splicer's backup over the receive procedure.
#include "backup/backup_run.h"

#include <cstdio>
#include <optional>

#include "history/receive.h"
#include "platform/calendar.h"
#include "platform/error_text.h"

namespace tessaly::backup {
namespace {

// The receive procedure's window side, for a run nobody watches: no dialogs (the store takes
// the bytes), no settings, its error boxes kept as the run's reason.
class QuietHost final : public history::ReceiveUi, public history::SettingsStore, public history::Clock {
public:
    // The last error the receive procedure reports becomes the run's reason. fail() reads it
    // afterwards.
    void ShowError(const std::string& text) override { reason = text; }
    // Declines every save dialog. The bytes reach the store through the host's sink instead.
    std::optional<history::SaveTarget> AskSavePath(const std::string&, const history::FileFilter&) override {
        return std::nullopt;
    }
    std::string GetProfileString(const std::string&, const std::string&) override { return {}; }
    // Accepts a setting without keeping it.
    bool WriteProfileString(const std::string&, const std::string&, const std::string&) override { return true; }

    std::string reason;
};

// "2026-12-14T01:45:03Z"
std::string IsoTime(std::time_t when) {
    std::tm utc{};
    platform::UtcTime(when, utc);
    char text[32];
    // Formats with colons, e.g. "2026-12-14T01:45:03Z", unlike the folder names, which leave them
    // out.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string HexByte(unsigned value) {
    char text[8];
    // 10 gives "0x0a".
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

}  // namespace

std::string ImageFileName(int number) {
    char name[32];
    // Pads to three digits: 7 gives "image-007.bmp" and 123 gives "image-123.bmp".
    std::snprintf(name, sizeof name, "image-%03d.bmp", number);
    return name;
}

BackupResult RunBackup(CLibUSB& link, const DeviceIdentity& identity, const BackupRequest& request) {
    BackupResult result;
    BackupStore::BeginOutcome begun = BackupStore::BeginOutcome::Failed;
    std::string why;
    std::unique_ptr<BackupStore> store =
        BackupStore::Begin(request.root, identity.Serial(), request.started, &begun, &why, &result.error);
    if (!store) {
        // Busy means another run holds the lock, and why then names the holder when it is known.
        // Any other failure is a write failure, and why names the folder or lock file that failed.
        result.outcome = begun == BackupStore::BeginOutcome::Busy ? BackupOutcome::Busy : BackupOutcome::WriteFailed;
        result.failedAt = why;
        result.reason = begun == BackupStore::BeginOutcome::Busy ? "another backup of this splicer is running"
                                                                 : platform::ErrorText(result.error);
        if (begun == BackupStore::BeginOutcome::Busy && !why.empty()) result.reason += " (" + why + ")";
        return result;
    }
    result.splicerFolder = store->SplicerFolder();
    result.previous = store->PreviousName();
    if (request.observer) request.observer->Started(result.splicerFolder, result.previous);

    // One object serves as the host's UI, settings and clock. When no events observer is given, a
    // local JobObserver takes the events.
    QuietHost quiet;
    JobObserver ignored;
    std::string current;
    // The sink reads `current` by reference, so it must be set to the file name before each
    // Receive. Otherwise the bytes would be stored under the previous item's name.
    history::ReceiveHost host{request.events ? *request.events : ignored, quiet, quiet, quiet, {}, request.stop,
                              [&](std::span<const std::span<const uint8_t>> parts) { return store->Add(current, parts); }};

    // One step for the history plus one per image number. With images 1 to 500, the total is 501.
    const int total = 1 + (history::kLastImage - history::kFirstImage + 1);
    // Ends the run at a failed item: what it was, and the outcome by the receive's.
    const auto fail = [&](const std::string& item, const history::ReceiveResult& received) {
        result.failedAt = item;
        // Defaults to whatever the receive showed as an error. A create failure replaces it with
        // the system's text for its errno.
        result.reason = quiet.reason;
        switch (received.outcome) {
        case history::ReceiveOutcome::Stopped: result.outcome = BackupOutcome::Stopped; break;
        case history::ReceiveOutcome::CreateFailed:
            result.outcome = BackupOutcome::WriteFailed;
            result.error = received.error;
            result.reason = platform::ErrorText(received.error);
            break;
        case history::ReceiveOutcome::LinkClosed:
            result.outcome = BackupOutcome::TransferFailed;
            if (result.reason.empty()) result.reason = "the splicer is not connected";
            break;
        default: result.outcome = BackupOutcome::TransferFailed; break;
        }
        // Abandon stops the store's thread and removes the temporary folder, so nothing of a
        // failed run stays. The counts are taken afterwards, once the store's thread has stopped.
        store->Abandon();
        result.counts = store->Counts();
        return result;
    };

    current = kHistoryFileName;
    history::ReceiveResult received = history::Receive(history::ReceiveMode::History, &link, host);
    // A splicer without a history export is not a failure. result.history stays false, and the
    // manifest then says so.
    if (received.outcome == history::ReceiveOutcome::Saved) {
        result.history = true;
    } else if (received.outcome != history::ReceiveOutcome::NotFound) {
        return fail("history", received);
    }
    if (request.observer) request.observer->Advanced(1, total, "history");
    for (int number = history::kFirstImage; number <= history::kLastImage; ++number) {
        current = ImageFileName(number);
        received = history::Receive(history::ReceiveMode::Image, &link, host, number);
        if (received.outcome == history::ReceiveOutcome::NotFound) {
            result.missing.push_back(number);
        } else if (received.outcome != history::ReceiveOutcome::Saved) {
            return fail("image " + std::to_string(number), received);
        }
        // With the first image numbered 1, image 1 reports a done count of 2, after the history's
        // 1.
        if (request.observer) request.observer->Advanced(1 + number, total, "image " + std::to_string(number));
    }
    // A stop that came after the last exchange still keeps nothing: the user asked for that.
    if (request.stop && request.stop->StopRequested()) {
        result.outcome = BackupOutcome::Stopped;
        store->Abandon();
        result.counts = store->Counts();
        return result;
    }

    std::string missing;
    // Space-separated, e.g. missing 3 and 17 give "3 17".
    for (const int number : result.missing) missing += (missing.empty() ? "" : " ") + std::to_string(number);
    std::vector<std::pair<std::string, std::string>> fields = {
        {"serial", identity.Serial()},
        {"model", HexByte(identity.Model())},
        {"version", FormatVersion(identity.Version())},
    };
    if (!request.port.empty()) fields.emplace_back("port", request.port);
    fields.emplace_back("started", IsoTime(request.started));
    fields.emplace_back("finished", IsoTime(std::time(nullptr)));
    fields.emplace_back("history", result.history ? kHistoryFileName : "none on the splicer");
    fields.emplace_back("missing images", missing.empty() ? "none" : missing);
    // Commit already abandons the temporary folder when it fails, so no Abandon follows here.
    if (const int error = store->Commit(fields); error != 0) {
        result.outcome = BackupOutcome::WriteFailed;
        result.failedAt = kManifestName;
        result.error = error;
        result.reason = platform::ErrorText(error);
        result.counts = store->Counts();
        return result;
    }
    result.outcome = BackupOutcome::Complete;
    result.path = store->FinalPath();
    result.counts = store->Counts();
    // Runs only after a successful commit. The oldest complete backups by name are removed first,
    // leaving the newest `keep`.
    if (request.keep > 0) {
        int error = 0;
        result.removed = PruneBackups(result.splicerFolder, request.keep, &error);
    }
    return result;
}

}  // namespace tessaly::backup
