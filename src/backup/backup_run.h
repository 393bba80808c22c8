// One splicer's backup: its history and every image it holds (1 to 500; a missing one is
// skipped), downloaded by the receive procedure into a BackupStore and committed whole, or
// nothing under a final name. Runs on the caller's thread over a link already open on the
// splicer; the command line runs one per splicer, each on a thread of its own.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "backup/backup_store.h"
#include "base/job.h"
#include "link/device_identity.h"
#include "link/lib_usb.h"

namespace tessaly::backup {

inline constexpr const char* kHistoryFileName = "history.csv";
// "image-007.bmp"
std::string ImageFileName(int number);

enum class BackupOutcome {
    Complete,        // under its final name
    Busy,            // another run holds this splicer's folder: nothing done
    TransferFailed,  // the splicer left, or a download failed: nothing kept
    WriteFailed,     // the folder or a file could not be written (a full disk): nothing kept
    Stopped,         // a stop request: nothing kept
};

// Where the run is, for a front end: after each file tried (kept or missing) `done` of `total`.
class BackupObserver {
public:
    virtual ~BackupObserver() = default;
    virtual void Started(const std::string& splicerFolder, const std::string& previous) = 0;
    virtual void Advanced(int done, int total, const std::string& item) = 0;
};

struct BackupResult {
    BackupOutcome outcome = BackupOutcome::TransferFailed;
    std::string path;            // the final folder (Complete)
    std::string splicerFolder;   // ROOT/<serial>
    std::string previous;        // the backup linked to; empty for a first one
    bool history = false;        // the splicer had a history export
    std::vector<int> missing;    // images the splicer does not hold
    StoreCounts counts;
    std::string failedAt;        // "history", "image 7": where a download or a write failed
    std::string reason;          // what the splicer or the system said
    int error = 0;               // errno of a failed write
    std::vector<std::string> removed;  // older backups --keep removed
};

struct BackupRequest {
    std::string root;
    std::string port;      // for the manifest; empty when unknown
    std::time_t started = 0;
    int keep = 0;          // > 0: then remove all but the newest `keep` complete backups
    const StopToken* stop = nullptr;
    // Called with each receive's events (a front end's byte progress); may be null.
    JobObserver* events = nullptr;
    BackupObserver* observer = nullptr;
};

// `link` is open on the splicer `identity` describes.
BackupResult RunBackup(CLibUSB& link, const DeviceIdentity& identity, const BackupRequest& request);

}  // namespace tessaly::backup
