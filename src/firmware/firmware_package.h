// Firmware packages: a ZIP archive whose members are checked, staged into the user's own staging
// folder "RUD8A" and then uploaded in archive order. Also the job every front end runs with the
// chosen files: one path that opens as an archive is a package; anything else goes to the
// upload as plain files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "firmware/firmware_upload.h"
#include "archive/lib_zip.h"

namespace tessaly {

inline constexpr const char* kStagingFolderName = "RUD8A";
// The lock file in the staging folder: one package run at a time stages and uploads there.
inline constexpr const char* kStagingLockName = ".tessaly-lock";
// How long a run waits for another run to let go of the staging folder before it gives up.
inline constexpr int kStagingLockWaitMs = 3000;

// The user's own staging folder, always ending in a separator. Linux: "$TMPDIR/RUD8A/" when
// TMPDIR is set and not empty; else "$XDG_RUNTIME_DIR/RUD8A/" when that folder is set and is this
// user's; else "/tmp/RUD8A-<uid>/", so that users (root after sudo among them) never share one.
// Windows: "RUD8A\" in the user's temporary folder (GetTempPathW); empty when there is none.
std::string StagingFolder();

// Checks that the staging folder is safe to write into: a real folder (not a symbolic link or
// junction), owned by this user, writable by nobody else. With `create`, a missing folder is
// made (mode 0700; on Windows with an access list for this user alone); without it a missing
// folder is fine. On refusal returns false and `why` says what is
// wrong.
bool PrepareStagingFolder(const std::string& folder, std::string* why, bool create = true);

// Removes the ten firmware names ("MLO" .. "R8V4" and their "Nand_" forms) from the staging
// folder; files that are missing or read-only are no obstacle, nor is an empty folder.
void ClearFirmwareNames(const std::string& folder);

enum class PrepareOutcome {
    Ready,          // staged (or, in a dry run, read and checked); `paths` holds the upload list
    InvalidFile,    // "Error: Invalid file.": the package is no valid package; `reason` says why
    StagingUnsafe,  // the staging folder cannot be used; `reason` says why
    AccessDenied,   // "Error: Access Denied.": the package cannot be read
    TooLarge,       // a member is larger than the largest firmware file; nothing written
    NoSpace,        // the staging folder's disk cannot hold the package; nothing left
    Stopped,        // a stop was requested; nothing left
    NotConnected,   // no splicer: nothing staged (RunFiles only)
};

struct PrepareResult {
    PrepareOutcome outcome = PrepareOutcome::InvalidFile;
    // What a failure concerns: the staging folder (StagingUnsafe), the member (TooLarge).
    std::string subject;
    // Why, in one line: what is wrong with the package (InvalidFile), the path that cannot be
    // read (AccessDenied), why the folder cannot be used (StagingUnsafe), the space the package
    // needs (NoSpace); or empty.
    std::string reason;
    std::vector<std::string> paths;  // staged paths in archive order; empty on failure
    std::vector<uint64_t> sizes;     // the size of each path's member
    // The staging folder's lock (Ready, not in a dry run): held until the upload has ended.
    platform::File lock;
};

// The message box a failure is told with: the staging folder's with its reason, else one of
// the upload's texts. Empty for Ready.
std::string PrepareFailureText(const PrepareResult& prepared);

struct StageOptions {
    // Reads and checks every member (size, crc-32) as staging would, and writes nothing at all.
    bool dryRun = false;
    // Set from elsewhere (a signal handler) to end the staging between two pieces of work.
    const StopToken* stop = nullptr;
    // Called, when set, after each member is written: lets a test stop the staging there.
    std::function<void(const std::string& path)> memberStaged{};
};

// Stages the opened archive's members under their stored names, in archive order, after
// checking them all: every file member at the top level, no two names that are one file on
// this system (on Windows case and trailing dots and spaces do not count), no control
// character in a name, no firmware name on a member marked as a symbolic link, device, pipe or
// socket, nor on a folder, none larger than the largest firmware file (kMaxFirmwareFileBytes,
// by its declared size; the reader never produces more), room on the disk for them all. Other
// members marked as links, pipes or devices are staged as plain files of their bytes; a
// directory entry, nested or not, is listed but creates nothing. A package that fails leaves
// nothing of itself in the folder. The archive is closed on every path.
PrepareResult UnpackPackage(CLibZip& zip, const std::string& stagingFolder, const StageOptions& options = {});

// Staging folder, its lock (waiting up to kStagingLockWaitMs for another run), clearing,
// unpacking. Takes the opened archive over and closes it.
PrepareResult PreparePackage(std::unique_ptr<CLibZip> zip, const StageOptions& options = {});

enum class PathsAre {
    Package,       // one path that opens as an archive: `zip` holds it
    PlainFiles,    // anything else
    Unreadable,    // one path that cannot be opened: `error` says why
    EmptyArchive,  // one path holding an archive of no members, which the reader does not open
};

struct OpenedPaths {
    PathsAre kind = PathsAre::PlainFiles;
    std::unique_ptr<CLibZip> zip;
    int error = 0;
};

// What `paths` are: a package when exactly one path opens as an archive.
OpenedPaths OpenPackage(const std::vector<std::string>& paths);

// What a run of the chosen files will do, decided before its first packet.
struct FilesPlan {
    bool package = false;
    // How the package went (Ready for plain files); on Ready the staging folder's lock is held
    // in it until the plan goes.
    PrepareResult prepared;
    UploadPlan upload;  // what the upload sends (Ready only)
};

// Plans a run of `paths` as OpenPackage found them: a package is checked whole and staged (with
// options.dryRun, read and checked without writing), plain files are planned as they are. The
// one planning of the window, tessaly-cli and --dry-run.
FilesPlan PlanFiles(OpenedPaths opened, const std::vector<std::string>& paths, const StageOptions& options);

// How a run of the chosen files ended.
enum class FilesOutcome {
    Uploaded,        // the upload ran (package members or plain files): see `upload`
    PackageRefused,  // the package could not be staged, or the path could not be read
    StagingRefused,  // the staging folder cannot be used
    NotConnected,    // a package while no splicer is connected: nothing staged
};

struct FilesResult {
    FilesOutcome outcome = FilesOutcome::Uploaded;
    PrepareResult prepared;  // how the package went (the lock already let go)
    UploadResult upload;
};

// The message box a run of files ends with: why nothing was sent, or why the upload ended
// early; empty when it ended with a closing text in the picture (or did nothing).
std::string FilesMessage(const FilesResult& result);

// The job of chosen or dropped files, on the caller's thread: plan (staging a package; the
// host's stop token ends it with nothing left staged), then upload. `paths` holds at least one
// path, `opened` is OpenPackage's answer for them. A package that cannot be staged, or one path
// that cannot be read, ends the run before anything is sent. The staging folder stays locked
// until the last block has been sent.
FilesResult RunFiles(OpenedPaths opened, const std::vector<std::string>& paths, CLibUSB& link,
                     const UploadHost& host);

}  // namespace tessaly
