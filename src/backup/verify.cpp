// The check of a backup against its manifest.
#include "backup/verify.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "backup/backup_store.h"
#include "backup/manifest.h"
#include "base/sha256.h"
#include "platform/error_text.h"
#include "platform/files.h"

namespace tessaly::backup {
namespace {

namespace fs = std::filesystem;

// Builds the path from the bytes as UTF-8 through u8string, so names are taken as UTF-8 on every
// system. Utf8Of is the way back for names read from the disk.
fs::path PathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }
std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool HasManifest(const fs::path& folder) {
    std::error_code e;
    // Any error from exists counts as no manifest.
    return fs::exists(folder / kManifestName, e);
}

// The backup-named subfolders of a splicer's folder, oldest first (with or without a MANIFEST:
// a final name without one is a fault to report).
std::vector<std::string> BackupFolders(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code e;
    // Iteration stops quietly at the first error and keeps the names found so far; a folder that
    // cannot be opened gives none. Only final backup names count, so ".partial-" folders and
    // ".lock" are never listed, and sorting the names sorts them by time.
    for (fs::directory_iterator it(folder, e), end; !e && it != end; it.increment(e)) {
        std::error_code d;
        const std::string name = Utf8Of(it->path().filename());
        // An entry whose type cannot be read is simply left out.
        if (IsBackupName(name) && it->is_directory(d)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

const char* ProblemName(Problem problem) {
    switch (problem) {
    case Problem::Missing: return "missing";
    case Problem::Damaged: return "damaged";
    case Problem::Unlisted: return "unlisted";
    case Problem::BadManifest: return "bad-manifest";
    }
    return "damaged";
}

// Paths are named as the user named the folder, then '/' and each name, on every system: the
// lines a run prints then read the same everywhere.
std::vector<std::string> BackupsBelow(const std::string& folder) {
    // Three cases, tried in this order: a MANIFEST in the folder itself, then backup-named
    // subfolders, then splicer folders one level down. The first case that finds something wins,
    // so a splicer's folder is never also searched as a root.
    const fs::path root = PathOf(folder);
    std::vector<std::string> paths;
    if (HasManifest(root)) return {folder};
    std::vector<std::string> here = BackupFolders(root);
    if (!here.empty()) {
        for (const std::string& name : here) paths.push_back(folder + "/" + name);
        return paths;
    }
    std::vector<std::string> splicers;
    std::error_code e;
    for (fs::directory_iterator it(root, e), end; !e && it != end; it.increment(e)) {
        std::error_code d;
        const std::string name = Utf8Of(it->path().filename());
        // Entries starting with '.' are passed over, so hidden folders at the root are not taken
        // for splicers. Splicers come sorted by name, each one's backups oldest first.
        if (!name.empty() && name[0] != '.' && it->is_directory(d)) splicers.push_back(name);
    }
    std::sort(splicers.begin(), splicers.end());
    for (const std::string& splicer : splicers) {
        for (const std::string& name : BackupFolders(root / PathOf(splicer))) paths.push_back(folder + "/" + splicer + "/" + name);
    }
    return paths;
}

BackupCheck VerifyBackup(const std::string& path) {
    BackupCheck check;
    check.path = path;
    std::string why;
    // A missing or unparsable manifest yields a single BadManifest problem and nothing else is
    // checked; `files` stays 0.
    const std::optional<Manifest> manifest = ReadManifest(path, &why);
    if (!manifest) {
        check.problems.push_back({kManifestName, Problem::BadManifest, why});
        return check;
    }
    check.files = static_cast<int>(manifest->files.size());
    // MANIFEST goes into the listed set first, so the directory scan below does not report it as
    // unlisted.
    std::set<std::string> listed = {kManifestName};
    // One 64 KiB buffer, reused for every file.
    std::vector<uint8_t> buffer(1u << 16);
    for (const ManifestFile& file : manifest->files) {
        listed.insert(file.name);
        const std::string filePath = path + "/" + file.name;
        platform::File opened = platform::OpenForReading(filePath);
        // A path that opens but is not a regular file (a folder, say) is reported as Missing with
        // "not a file". errno is used only when the open itself failed.
        if (!opened.Valid() || platform::StatusOf(opened).kind != platform::FileKind::Regular) {
            check.problems.push_back({file.name, Problem::Missing, opened.Valid() ? "not a file" : platform::ErrorText(errno)});
            continue;
        }
        Sha256 hash;
        uint64_t size = 0;
        bool readError = false;
        for (;;) {
            const int64_t n = platform::Read(opened, buffer.data(), buffer.size());
            if (n < 0) {
                readError = true;
                break;
            }
            if (n == 0) break;
            hash.Update(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
            size += static_cast<uint64_t>(n);
        }
        // Checked in order: read error, then size, then digest. A file of the wrong length is
        // reported by size alone, e.g. "size 230454, listed 230455", and its digest is never
        // compared.
        if (readError) {
            check.problems.push_back({file.name, Problem::Damaged, "cannot be read: " + platform::ErrorText(errno)});
        } else if (size != file.size) {
            check.problems.push_back(
                {file.name, Problem::Damaged, "size " + std::to_string(size) + ", listed " + std::to_string(file.size)});
        } else if (Sha256::Hex(hash.Finish()) != file.sha256) {
            check.problems.push_back({file.name, Problem::Damaged, "SHA-256 differs from the manifest"});
        }
    }
    std::error_code e;
    std::vector<std::string> extra;
    // Every entry the manifest does not name is reported, folders included. The names are sorted
    // so that the output does not follow the file system's listing order.
    for (fs::directory_iterator it(PathOf(path), e), end; !e && it != end; it.increment(e)) {
        const std::string name = Utf8Of(it->path().filename());
        if (!listed.count(name)) extra.push_back(name);
    }
    std::sort(extra.begin(), extra.end());
    for (const std::string& name : extra) check.problems.push_back({name, Problem::Unlisted, "not in the manifest"});
    return check;
}

}  // namespace tessaly::backup
