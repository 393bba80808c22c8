// Firmware packages: a ZIP archive whose members are staged into the user's own staging folder
// "RUD8A" (under $TMPDIR, else /tmp) and then uploaded in archive order. Also the dispatch every
// front end shares: one path that opens as an archive is a package; anything else goes to the
// upload as plain files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "firmware_upload.h"
#include "lib_zip.h"

namespace tessaly {

inline constexpr const char* kStagingFolderName = "RUD8A";

// "$TMPDIR/RUD8A/" (TMPDIR when set and not empty, else "/tmp"), always ending in '/'.
std::string StagingFolder();

// Creates the staging folder (mode 0700) when missing and checks that it is safe to write into:
// a real folder (not a symbolic link), owned by this user, writable by nobody else. On refusal
// returns false and `why` says what is wrong.
bool PrepareStagingFolder(const std::string& folder, std::string* why);

// Removes the ten firmware names ("MLO" .. "R8V4" and their "Nand_" forms) from the staging
// folder; files that are missing or read-only are no obstacle.
void ClearFirmwareNames(const std::string& folder);

// Stages every entry of the opened archive under its stored name, in archive order, and lists
// the staged paths in `uploadList` (emptied first). A directory entry is listed but creates
// nothing; a member name that leads out of the folder, a member failing its crc-32 or cut
// short, or any other failure returns false at once. The archive is closed on every path.
bool UnpackPackage(CLibZip& zip, const std::string& stagingFolder,
                   std::vector<std::string>& uploadList);

enum class PrepareOutcome {
    Ready,          // staged; `paths` holds the upload list
    InvalidFile,    // "Error: Invalid file."
    StagingUnsafe,  // the staging folder cannot be used; `message` says why
};

struct PrepareResult {
    PrepareOutcome outcome = PrepareOutcome::InvalidFile;
    std::string message;             // what to show for a failure; empty when Ready
    std::vector<std::string> paths;  // staged paths in archive order (so far, on failure)
};

// Staging folder, clearing, unpacking. Takes the opened archive over and closes it.
PrepareResult PreparePackage(std::unique_ptr<CLibZip> zip);

// The archive of a package, opened, when `paths` is exactly one path that opens as an archive;
// null otherwise (the paths are plain files).
std::unique_ptr<CLibZip> OpenPackage(const std::vector<std::string>& paths);

// What SubmitFiles did.
enum class SubmitOutcome {
    UploadStarted,   // the worker runs (package members or plain files)
    PackageRefused,  // "Error: Invalid file." was shown: the package could not be unpacked
    StagingRefused,  // the staging folder is not the user's own; the message said why
    Busy,            // a run is in progress: nothing changed (drops are ignored meanwhile)
};

// The dispatch of chosen or dropped files, shared by the page and tessaly-cli. `paths` holds at
// least one path. A package that cannot be staged is reported through host.ShowMessage on the
// calling thread; nothing is started then.
SubmitOutcome SubmitFiles(const std::vector<std::string>& paths, CFirmwareUpload& upload,
                          UploadHost& host);

}  // namespace tessaly
