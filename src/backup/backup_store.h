// One splicer's backups under ROOT/<serial>/: each a folder named by its UTC start time
// ("2026-12-14T014503Z"), written under a hidden temporary name (".partial-...") and renamed to
// its final name only once every file and the MANIFEST are on the disk. So a folder under a final
// name is always whole; a run that stops leaves only its temporary folder, which it removes (or
// the next run does, if it was killed outright).
//
// Files identical to the previous complete backup's are hard links to them (copies where the
// file system has no hard links), so an unchanged splicer's nightly backup costs a MANIFEST and
// folder entries. The files are hashed, compared and written on a thread of the store's own
// while the next one downloads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backup/manifest.h"
#include "platform/files.h"

namespace tessaly::backup {

inline constexpr const char* kPartialPrefix = ".partial-";
inline constexpr const char* kLockName = ".lock";

// "2026-12-14T014503Z": sorts as the times do, and holds no ':' (refused on Windows).
std::string BackupNameOf(std::time_t when);
// Whether `name` is a final backup name: a time as above, maybe with "-2", "-3"...
bool IsBackupName(const std::string& name);
// A serial number as a folder name: letters, digits, '-', '_' and '.' kept, the rest '_'.
std::string FolderNameOfSerial(const std::string& serial);

// The complete backups (final name and a MANIFEST) in a splicer's folder, oldest first.
std::vector<std::string> CompleteBackups(const std::string& splicerFolder);

// Removes all but the newest `keep` complete backups in a splicer's folder; nothing else there
// is touched. Returns the names removed; `error` gets the first failure.
std::vector<std::string> PruneBackups(const std::string& splicerFolder, int keep, int* error);

struct StoreCounts {
    int files = 0;
    int linked = 0;     // hard links to the previous backup's files
    int copied = 0;     // identical, but the file system refused a link
    uint64_t bytes = 0; // of every file, linked or not
    uint64_t written = 0;  // new bytes on the disk (files written or copied)
};

class BackupStore {
public:
    enum class BeginOutcome { Ok, Busy, Failed };

    ~BackupStore();
    BackupStore(const BackupStore&) = delete;
    BackupStore& operator=(const BackupStore&) = delete;

    // Takes ROOT/<serial>/ (made if missing) for this run: its lock (another run on it: Busy,
    // `why` names the holder), a removal of what killed runs left (their temporary folders), the
    // previous complete backup to link to, and a temporary folder for this one.
    static std::unique_ptr<BackupStore> Begin(const std::string& root, const std::string& serial, std::time_t started,
                                              BeginOutcome* outcome, std::string* why, int* error);

    // Hands over one file's bytes; they are copied, and stored on the store's thread. Returns 0,
    // or the error that stopped an earlier file (a full disk): the run should stop then.
    int Add(const std::string& name, std::span<const std::span<const uint8_t>> parts);

    // Waits for every file, writes the MANIFEST (`fields` first, then the files in the order
    // they were added), puts it all on the disk and gives the folder its final name. 0, or the
    // error (the temporary folder is then removed).
    int Commit(const std::vector<std::pair<std::string, std::string>>& fields);
    // Waits for the store's thread and removes the temporary folder.
    void Abandon();

    const std::string& SplicerFolder() const { return m_splicerFolder; }
    const std::string& FinalPath() const { return m_finalPath; }  // after Commit
    const std::string& PreviousName() const { return m_previousName; }  // empty: the first backup
    StoreCounts Counts();
    // Killed runs' temporary folders removed by Begin.
    const std::vector<std::string>& Cleared() const { return m_cleared; }

private:
    struct Pending {
        std::string name;
        std::vector<uint8_t> bytes;
    };

    BackupStore() = default;
    void Work();
    int Store(const Pending& file, ManifestFile* entry);
    int LinkOrCopy(const std::string& from, const Pending& file, bool* linked);
    int WriteFile(const std::string& path, std::span<const uint8_t> bytes);
    void Stop();

    std::string m_splicerFolder;
    std::string m_temporary;
    std::string m_finalPath;
    std::string m_previousName;
    std::time_t m_started = 0;
    // The previous backup's files by name: size and digest, for the ones worth comparing.
    std::vector<ManifestFile> m_previous;
    std::vector<std::string> m_cleared;
    platform::File m_lock;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Pending> m_queue;
    uint64_t m_queuedBytes = 0;
    bool m_closing = false;
    int m_error = 0;
    std::vector<ManifestFile> m_done;
    StoreCounts m_counts;
    std::thread m_thread;
};

}  // namespace tessaly::backup
