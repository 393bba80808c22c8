// backup --verify: every backup under a folder checked against its MANIFEST, file by file
// (size, then SHA-256), naming each file that is damaged, missing or not listed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaly::backup {

enum class Problem {
    Missing,      // listed, not there (or not a readable file)
    Damaged,      // its size or its digest differs
    Unlisted,     // in the folder, not in the manifest
    BadManifest,  // no MANIFEST, or one that cannot be read: nothing else could be checked
};

const char* ProblemName(Problem problem);  // "missing", "damaged", "unlisted", "bad-manifest"

struct FileProblem {
    std::string file;  // the file's name; for BadManifest "MANIFEST"
    Problem problem;
    std::string detail;  // "size 230454, listed 230455", "digest differs", why the manifest failed
};

struct BackupCheck {
    std::string path;  // the backup's folder
    int files = 0;     // files the manifest lists
    std::vector<FileProblem> problems;
};

// The backups `folder` holds: a backup itself (it has a MANIFEST), a splicer's folder (its
// backup-named subfolders), or the root of many (their splicers' folders). Temporary folders of
// runs in progress or killed are no backups and are passed over. Oldest first within a splicer.
std::vector<std::string> BackupsBelow(const std::string& folder);

// Checks one backup folder. `checked` sees each result as it is made.
BackupCheck VerifyBackup(const std::string& path);

}  // namespace tessaly::backup
