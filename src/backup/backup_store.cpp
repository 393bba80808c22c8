// The store's folder work: the lock, the temporary folder, the links, the final rename.
#include "backup/backup_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/log.h"
#include "base/sha256.h"
#include "platform/backup_files.h"
#include "platform/calendar.h"
#include "platform/error_text.h"
#include "platform/folder_lock.h"

namespace tessaly::backup {
namespace {

namespace fs = std::filesystem;

// Files waiting for the store's thread, in bytes: the downloads wait beyond this, so a slow
// disk never piles up the whole splicer in memory.
constexpr uint64_t kMaxQueuedBytes = 32u << 20;
// "-2" to "-99" after a final name that is taken (two runs within one second).
constexpr int kMaxNameSuffix = 99;

// Our paths are UTF-8; std::filesystem takes a plain string in the system's narrow code page,
// which on Windows is not UTF-8.
fs::path PathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }
// Copies the UTF-8 bytes back into a plain string, reversing PathOf.
std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// Keeps the result nonzero even for an error code with value 0, so that 0 keeps meaning success to
// the callers.
int ErrorOf(const std::error_code& error) { return error.value() != 0 ? error.value() : EIO; }

// Whether the file at `path` holds exactly `bytes`.
bool SameContent(const std::string& path, std::span<const uint8_t> bytes) {
    // Compares in 64 KiB blocks against the matching slice of `bytes`. An open or read failure, a
    // mismatch or a file longer than `bytes` gives false. At end of file, the lengths must also
    // agree: a 10-byte file against 12 bytes fails.
    platform::File file = platform::OpenForReading(path);
    if (!file.Valid()) return false;
    std::vector<uint8_t> buffer(1u << 16);
    size_t at = 0;
    for (;;) {
        const int64_t n = platform::Read(file, buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) return at == bytes.size();
        const auto got = static_cast<size_t>(n);
        if (at + got > bytes.size() || std::memcmp(buffer.data(), bytes.data() + at, got) != 0) return false;
        at += got;
    }
}

// "2026-12-14T014503Z" and "2026-12-14T014503Z-2": the time, then the suffix as a number.
std::pair<std::string, int> SortKeyOf(const std::string& name) {
    // The time part is 18 characters long, so the search starts past the date's own dashes. The
    // suffix is compared as a number, so "-10" sorts after "-9". A name without a suffix gets 1,
    // matching Commit, which leaves the first name unsuffixed. stoi sees only names that
    // IsBackupName has passed.
    const size_t dash = name.find('-', 18);
    if (dash == std::string::npos) return {name, 1};
    return {name.substr(0, dash), std::stoi(name.substr(dash + 1))};
}

}  // namespace

std::string BackupNameOf(std::time_t when) {
    std::tm utc{};
    // Falls back to the epoch's name, which still matches IsBackupName.
    if (!platform::UtcTime(when, utc)) return "1970-01-01T000000Z";
    char text[32];
    // Leaves out colons, which Windows does not allow in file names.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H%M%SZ", &utc);
    return text;
}

bool IsBackupName(const std::string& name) {
    static constexpr const char* kPattern = "dddd-dd-ddTddddddZ";
    const size_t length = std::strlen(kPattern);
    if (name.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = name[i];
        if (kPattern[i] == 'd' ? (c < '0' || c > '9') : c != kPattern[i]) return false;
    }
    if (name.size() == length) return true;
    const std::string suffix = name.substr(length);
    // The suffix is a dash and one or two digits not starting with 0. "-2" and "-99" pass, while
    // "-0", "-05" and "-100" fail.
    return suffix.size() >= 2 && suffix.size() <= 3 && suffix[0] == '-' && suffix[1] != '0' &&
           suffix.find_first_not_of("0123456789", 1) == std::string::npos;
}

std::string FolderNameOfSerial(const std::string& serial) {
    std::string name;
    for (const char c : serial) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        // Each byte outside A-Z, a-z, 0-9, '-', '_' and '.' becomes '_', including every byte of a
        // multibyte character. "AB 12" gives "AB_12".
        name += plain ? c : '_';
    }
    // Neither hidden nor "." nor "..".
    if (name.empty() || name[0] == '.') name.insert(0, "_");
    return name;
}

std::vector<std::string> CompleteBackups(const std::string& splicerFolder) {
    std::vector<std::string> names;
    std::error_code error;
    // Stops at the first error and keeps the names gathered up to that point.
    for (fs::directory_iterator it(PathOf(splicerFolder), error), end; !error && it != end; it.increment(error)) {
        const std::string name = Utf8Of(it->path().filename());
        std::error_code e;
        if (!IsBackupName(name) || !it->is_directory(e)) continue;
        // A folder counts only once its manifest exists.
        if (!fs::is_regular_file(it->path() / kManifestName, e)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return SortKeyOf(a) < SortKeyOf(b); });
    return names;
}

std::vector<std::string> PruneBackups(const std::string& splicerFolder, int keep, int* error) {
    std::vector<std::string> removed;
    const std::vector<std::string> all = CompleteBackups(splicerFolder);
    // A negative keep, or no more backups than keep, removes nothing. keep 0 removes every
    // complete backup.
    if (keep < 0 || all.size() <= static_cast<size_t>(keep)) return removed;
    // With 5 complete backups and keep 2, indices 0 to 2 go and 3 and 4 stay.
    for (size_t i = 0; i + static_cast<size_t>(keep) < all.size(); ++i) {
        std::error_code e;
        fs::remove_all(PathOf(Join(splicerFolder, all[i])), e);
        if (e) {
            Log(LogLevel::Warning, "backup: %s/%s could not be removed: %s", splicerFolder.c_str(), all[i].c_str(),
                e.message().c_str());
            // A failed removal is logged and skipped. *error keeps only the first error.
            if (error && *error == 0) *error = ErrorOf(e);
            continue;
        }
        removed.push_back(all[i]);
    }
    // Flushes the folder so that the removals outlast a power cut.
    if (!removed.empty()) platform::FlushFolder(splicerFolder);
    return removed;
}

std::unique_ptr<BackupStore> BackupStore::Begin(const std::string& root, const std::string& serial,
                                                std::time_t started, BeginOutcome* outcome, std::string* why,
                                                int* error) {
    std::unique_ptr<BackupStore> store(new BackupStore());
    store->m_started = started;
    store->m_splicerFolder = Join(root, FolderNameOfSerial(serial));
    *outcome = BeginOutcome::Failed;
    std::error_code e;
    fs::create_directories(PathOf(store->m_splicerFolder), e);
    if (e) {
        *error = ErrorOf(e);
        *why = store->m_splicerFolder;
        return nullptr;
    }
    std::string holder;
    // On a failure, TryLockFile sets *error itself.
    switch (platform::TryLockFile(Join(store->m_splicerFolder, kLockName), &store->m_lock, &holder, error)) {
    case platform::LockOutcome::Taken: break;
    case platform::LockOutcome::Busy:
        *outcome = BeginOutcome::Busy;
        *why = holder;
        return nullptr;
    case platform::LockOutcome::Failed: *why = Join(store->m_splicerFolder, kLockName); return nullptr;
    }
    // Holding the lock, any temporary folder here is a killed run's.
    for (fs::directory_iterator it(PathOf(store->m_splicerFolder), e), end; !e && it != end; it.increment(e)) {
        const std::string name = Utf8Of(it->path().filename());
        if (name.rfind(kPartialPrefix, 0) != 0) continue;
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
        // m_cleared records only the folders that were actually removed.
        if (!removeError) store->m_cleared.push_back(name);
    }
    const std::vector<std::string> complete = CompleteBackups(store->m_splicerFolder);
    if (!complete.empty()) {
        std::string unread;
        // Only the newest complete backup is read. If its manifest cannot be read, nothing is
        // linked and every file is written anew.
        const std::optional<Manifest> previous = ReadManifest(Join(store->m_splicerFolder, complete.back()), &unread);
        if (previous) {
            store->m_previousName = complete.back();
            store->m_previous = previous->files;
        } else {
            Log(LogLevel::Warning, "backup: %s/%s: its MANIFEST cannot be read (%s); nothing is linked to it",
                store->m_splicerFolder.c_str(), complete.back().c_str(), unread.c_str());
        }
    }
    store->m_temporary = Join(store->m_splicerFolder, kPartialPrefix + BackupNameOf(started));
    fs::create_directory(PathOf(store->m_temporary), e);
    if (e) {
        *error = ErrorOf(e);
        *why = store->m_temporary;
        return nullptr;
    }
    // The thread starts only after every failing return, so a null result never leaves a thread
    // running. The raw pointer stays valid because the destructor, through Abandon, joins the
    // thread before members go away.
    store->m_thread = std::thread([s = store.get()] { s->Work(); });
    *outcome = BeginOutcome::Ok;
    return store;
}

BackupStore::~BackupStore() {
    // A store that was neither committed nor abandoned still has its thread. It is stopped here,
    // and its temporary folder removed.
    if (m_thread.joinable()) Abandon();
}

int BackupStore::Add(const std::string& name, std::span<const std::span<const uint8_t>> parts) {
    Pending file{name, {}};
    size_t size = 0;
    for (const auto& part : parts) size += part.size();
    file.bytes.reserve(size);
    // The parts are joined into one buffer before the mutex is taken, so copying never blocks the
    // store's thread.
    for (const auto& part : parts) file.bytes.insert(file.bytes.end(), part.begin(), part.end());
    std::unique_lock lock(m_mutex);
    // Back-pressure: the download waits while 32 MiB or more are queued. The limit is checked
    // before the file is added, so with 30 MiB queued a 10 MiB file is admitted and the queue
    // reaches 40 MiB.
    m_changed.wait(lock, [&] { return m_error != 0 || m_queuedBytes < kMaxQueuedBytes; });
    // Returns the first storing error to the receive, which then fails the download.
    if (m_error != 0) return m_error;
    m_queuedBytes += size;
    m_queue.push_back(std::move(file));
    m_changed.notify_all();
    return 0;
}

void BackupStore::Work() {
    for (;;) {
        Pending file;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_closing || !m_queue.empty(); });
            // Returns only when the queue is empty, so after m_closing every queued file is still
            // handled before Stop's join returns.
            if (m_queue.empty()) return;
            file = std::move(m_queue.front());
            m_queue.pop_front();
            if (m_error != 0) {
                // After a failure nothing more is stored; the queue only drains.
                m_queuedBytes -= file.bytes.size();
                // Wakes any Add waiting on the byte limit.
                m_changed.notify_all();
                continue;
            }
        }
        ManifestFile entry;
        // Runs outside the mutex, so Add can keep queuing while a file is written.
        const int error = Store(file, &entry);
        std::lock_guard lock(m_mutex);
        m_queuedBytes -= file.bytes.size();
        if (error != 0 && m_error == 0) m_error = error;
        // Entries are kept in queue order, which is the download order, and that becomes the
        // manifest's order.
        if (error == 0) m_done.push_back(std::move(entry));
        m_changed.notify_all();
    }
}

int BackupStore::Store(const Pending& file, ManifestFile* entry) {
    entry->name = file.name;
    entry->size = file.bytes.size();
    // The manifest records the hash of the bytes received, whether the file ends up linked or
    // written.
    entry->sha256 = Sha256::Hex(Sha256::Of(file.bytes));
    const std::string path = Join(m_temporary, file.name);
    for (const ManifestFile& before : m_previous) {
        if (before.name != file.name || before.size != entry->size || before.sha256 != entry->sha256) continue;
        // The earlier file itself, not only its manifest line: a file damaged since is not
        // passed on to every later backup.
        const std::string from = Join(Join(m_splicerFolder, m_previousName), file.name);
        // If the content differs, the earlier file is not linked, and the new bytes are written as
        // a fresh file below.
        if (!SameContent(from, file.bytes)) break;
        bool linked = false;
        const int error = LinkOrCopy(from, file, &linked);
        if (error != 0) return error;
        // The counts are updated under the mutex because Counts() may read them from another
        // thread.
        std::lock_guard lock(m_mutex);
        ++m_counts.files;
        m_counts.bytes += entry->size;
        if (linked) {
            // A hard link shares the earlier file's data, so no bytes are added to written.
            ++m_counts.linked;
        } else {
            ++m_counts.copied;
            m_counts.written += entry->size;
        }
        return 0;
    }
    if (const int error = WriteFile(path, file.bytes); error != 0) return error;
    std::lock_guard lock(m_mutex);
    ++m_counts.files;
    m_counts.bytes += entry->size;
    m_counts.written += entry->size;
    return 0;
}

int BackupStore::LinkOrCopy(const std::string& from, const Pending& file, bool* linked) {
    const std::string path = Join(m_temporary, file.name);
    const int error = platform::HardLink(from, path);
    *linked = error == 0;
    if (error == 0) return 0;
    // An error that platform::LinkRefused accepts falls back to writing the bytes. Any other link
    // error is returned.
    if (!platform::LinkRefused(error)) return error;
    return WriteFile(path, file.bytes);
}

int BackupStore::WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    platform::File file = platform::CreateNewFile(path);
    if (!file.Valid()) return errno != 0 ? errno : EIO;
    int error = platform::WriteAll(file, bytes);
    // The data reaches the disk before the manifest and the rename depend on it. The first error
    // wins, and a close error counts only when nothing failed before it.
    if (error == 0) error = platform::FlushToDisk(file);
    if (const int closed = file.Close(); closed != 0 && error == 0) error = closed;
    return error;
}

void BackupStore::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_changed.notify_all();
    }
    // Joins outside the mutex, because Work needs it to finish. A second call finds the thread
    // already joined.
    if (m_thread.joinable()) m_thread.join();
}

int BackupStore::Commit(const std::vector<std::pair<std::string, std::string>>& fields) {
    // Once Stop has joined the thread, m_error and m_done are final and may be read without the
    // lock.
    Stop();
    int error = m_error;
    if (error == 0) {
        Manifest manifest;
        manifest.fields = fields;
        manifest.files = m_done;
        const std::string text = FormatManifest(manifest);
        error = WriteFile(Join(m_temporary, kManifestName),
                          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    // Makes the folder's entries durable before the rename publishes it.
    if (error == 0) error = platform::FlushFolder(m_temporary);
    if (error == 0) {
        const std::string base = Join(m_splicerFolder, BackupNameOf(m_started));
        for (int number = 1; number <= kMaxNameSuffix; ++number) {
            const std::string candidate = number == 1 ? base : base + "-" + std::to_string(number);
            // Two runs in the same second get base and then base-2. EEXIST moves on to the next
            // suffix, and any other error stops the loop. If all 99 names are taken, error is
            // still EEXIST, and the store abandons.
            error = platform::ClaimFolderName(m_temporary, candidate);
            if (error == EEXIST) continue;
            if (error == 0) m_finalPath = candidate;
            break;
        }
    }
    if (error == 0) {
        // The new name is the backup: it must outlast a power cut that follows the report.
        if (const int flushed = platform::FlushFolder(m_splicerFolder); flushed != 0) {
            // Only logged: the rename has already happened, so the backup counts as committed.
            Log(LogLevel::Warning, "backup: %s could not be flushed to the disk: %s", m_splicerFolder.c_str(),
                platform::ErrorText(flushed).c_str());
        }
        return 0;
    }
    Abandon();
    return error;
}

void BackupStore::Abandon() {
    Stop();
    // After a successful rename, m_finalPath is set, so Abandon never deletes a committed backup.
    if (m_temporary.empty() || !m_finalPath.empty()) return;
    std::error_code e;
    fs::remove_all(PathOf(m_temporary), e);
    // Makes the removal outlast a power cut.
    platform::FlushFolder(m_splicerFolder);
}

StoreCounts BackupStore::Counts() {
    // Locked because the store's thread updates the counts until Stop joins it.
    std::lock_guard lock(m_mutex);
    return m_counts;
}

}  // namespace tessaly::backup
