// Staging a firmware package, and the dispatch of chosen files to the package or the upload.
#include "firmware/firmware_package.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "firmware/firmware_kinds.h"
#include "firmware/firmware_texts.h"
#include "base/log.h"
#include "platform/temp_folder.h"
#include "archive/zip_metadata.h"
#include "archive/zip_paths.h"

namespace tessaly {

namespace {

std::u16string ToUtf16(const std::string& utf8) {
    std::u16string out;
    if (!zip::Utf8ToUtf16(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), &out))
        out.clear();
    return out;
}

// Closes the archive however UnpackPackage leaves.
struct CloseOnExit {
    CLibZip& zip;
    ~CloseOnExit() { zip.Close(); }
};

bool IsDirectoryEntry(const ZipEntryInfo& info, std::u16string_view name) {
    return (info.attributes & zip::kAttrDirectory) != 0 ||
           (!name.empty() && zip::IsSeparator(name.back()));
}

std::string ToUtf8(std::u16string_view name) {
    std::string out;
    return zip::ToFileSystemPath(name, &out) ? out : std::string("a member");
}

bool StopRequested(const StageOptions& options) { return options.stop != nullptr && options.stop->StopRequested(); }

PrepareResult Failed(PrepareOutcome outcome, std::string reason = {}, std::string subject = {}) {
    PrepareResult result;
    result.outcome = outcome;
    result.subject = std::move(subject);
    result.reason = std::move(reason);
    return result;
}

PrepareResult Invalid(std::string reason) { return Failed(PrepareOutcome::InvalidFile, std::move(reason)); }

PrepareResult Unusable(const std::string& folder, const std::string& why) {
    return Failed(PrepareOutcome::StagingUnsafe, why, folder);
}

PrepareResult Stopped() { return Failed(PrepareOutcome::Stopped); }

// The file type bits of a Unix st_mode as archives store it, the same on every system.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixSymbolicLink = 0120000;
constexpr uint32_t kUnixRegularFile = 0100000;

// One of the ten firmware names as the staging folder's file system sees it: on Windows "r8v1"
// and "R8V1." land in the file R8V1.
bool IsFirmwareNamed(std::u16string_view name) {
    const std::u16string key = platform::FileNameKey(name);
    for (const std::string_view base : kFirmwareBaseNames) {
        for (const std::string& candidate : {std::string(base), std::string(kNandPrefix) + std::string(base)}) {
            if (platform::FileNameKey(ToUtf16(candidate)) == key) return true;
        }
    }
    return false;
}

// One member as the check found it.
struct Member {
    int index;
    std::u16string name;
    bool directory;
    uint64_t size;
};

// Everything that can be known of a package without reading its data: the member list, or why
// the package is refused.
PrepareResult CheckMembers(CLibZip& zip, const std::string& stagingFolder, std::vector<Member>* members) {
    ZipEntryInfo info;
    if (zip.GetEntry(-1, &info) != kZipOk) return Invalid(kWhyDirectory);
    const int count = info.index;
    const size_t folderUnits = ToUtf16(stagingFolder).size();
    const std::u16string lockKey = platform::FileNameKey(ToUtf16(kStagingLockName));
    // Names as the file system tells them apart: two members of one key would be one file.
    std::set<std::u16string> seen;
    for (int i = 0; i < count; ++i) {
        if (zip.GetEntry(i, &info) != kZipOk) return Invalid(kWhyDirectory);
        const std::u16string name(info.name);
        // A NUL would cut the name into another one; other control characters are no names.
        if (static_cast<size_t>(info.nameLength) != name.size()) return Invalid(kWhyControlCharacter);
        for (const char16_t c : name)
            if (c < 0x20 || c == 0x7F) return Invalid(kWhyControlCharacter);
        const std::string shown = ToUtf8(name);
        // Nothing is written beside or above the staging folder.
        if (name.empty() || zip::HasDotDotComponent(name) || zip::HasDriveLetter(name) || zip::IsAbsolute(name)) {
            return Invalid(FillIn(kWhyNotTopLevel, shown));
        }
        const bool directory = IsDirectoryEntry(info, name);
        // A folder may be marked by its attributes alone, without the trailing separator.
        const bool slash = zip::IsSeparator(name.back());
        const std::u16string_view inner(name.data(), slash ? name.size() - 1 : name.size());
        // Files stay at the top level, where the upload looks for them. A directory entry, nested
        // or not, creates nothing and is only listed, so its depth does no harm.
        if (!directory) {
            for (const char16_t c : inner)
                if (zip::IsSeparator(c)) return Invalid(FillIn(kWhyNotTopLevel, shown));
        }
        // A member marked as a link, pipe or device is staged as a plain file of its bytes (the
        // reader never makes anything else), which is harmless unless it bears a firmware name:
        // then the splicer would be sent what the archive meant as something else.
        const uint32_t type = info.unixMode & kUnixTypeMask;
        const bool firmwareNamed = IsFirmwareNamed(inner);
        if (!directory && firmwareNamed && type == kUnixSymbolicLink) return Invalid(FillIn(kWhySymbolicLink, shown));
        if (!directory && firmwareNamed && type != 0 && type != kUnixRegularFile) {
            return Invalid(FillIn(kWhySpecialFile, shown));
        }
        if (directory && firmwareNamed) return Invalid(FillIn(kWhyFirmwareFolder, shown));
        const std::u16string key = platform::FileNameKey(inner);
        // The lock that keeps other runs out must not be replaced by a member.
        if (key == lockKey) return Invalid(FillIn(kWhyLockName, shown));
        if (!seen.insert(key).second) return Invalid(FillIn(kWhyTwice, shown));
        if (!directory && info.uncompressedSize > kMaxFirmwareFileBytes) {
            return Failed(PrepareOutcome::TooLarge, {}, shown);
        }
        if (folderUnits + name.size() >= zip::kMaxPathUnits) {
            return Unusable(stagingFolder, FillIn(kWhyPathTooLong, shown));
        }
        members->push_back({i, name, directory, directory ? 0 : uint64_t{info.uncompressedSize}});
    }
    return Failed(PrepareOutcome::Ready);
}

// The staging folder for this run alone: its lock, taken at once or within kStagingLockWaitMs,
// while another run stages or uploads; Ready when taken.
PrepareResult LockStagingFolder(const std::string& folder, const StageOptions& options, platform::File* lock) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStagingLockWaitMs);
    bool logged = false;
    for (;;) {
        std::string holder;
        int error = 0;
        const platform::LockOutcome outcome = platform::TryLockFile(folder + kStagingLockName, lock, &holder, &error);
        if (outcome == platform::LockOutcome::Taken) return Failed(PrepareOutcome::Ready);
        if (outcome == platform::LockOutcome::Failed) {
            return Unusable(folder, FillIn(FillIn(kWhyLockUnusable, kStagingLockName), platform::ErrorText(error)));
        }
        // The holder's own words, when they are a process id.
        const bool isId = !holder.empty() && holder.size() < 12 &&
                          holder.find_first_not_of("0123456789") == std::string::npos;
        const std::string who = isId ? " (process " + holder + ")" : std::string();
        if (!logged) {
            Log(LogLevel::Info, "package: staging folder %s in use by another run%s; waiting up to %d ms",
                folder.c_str(), who.c_str(), kStagingLockWaitMs);
            logged = true;
        }
        if (StopRequested(options)) return Stopped();
        if (std::chrono::steady_clock::now() >= deadline) {
            return Unusable(folder, FillIn(FillIn(kWhyBusy, who), std::to_string(kStagingLockWaitMs / 1000)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Removes what a failed staging made, so the folder holds nothing of a refused package.
struct StagedFiles {
    std::vector<std::string> paths;
    bool keep = false;
    ~StagedFiles() {
        if (keep) return;
        for (const std::string& path : paths) platform::RemoveFile(path);
    }
};

}  // namespace

std::string StagingFolder() { return platform::StagingFolder(kStagingFolderName); }

bool PrepareStagingFolder(const std::string& folder, std::string* why, bool create) {
    return platform::PrepareStagingFolder(folder, why, create);
}

void ClearFirmwareNames(const std::string& folder) {
    for (const std::string_view base : kFirmwareBaseNames) {
        for (const std::string& path : {folder + std::string(base), folder + std::string(kNandPrefix) + std::string(base)}) {
            // The folder is ours, so a read-only leftover goes as easily as any other file, and
            // an empty folder under a firmware name is no one's work.
            const int error = platform::RemoveFile(path);
            if (error == EISDIR || error == EPERM) platform::RemoveFolder(path);
        }
    }
}

PrepareResult UnpackPackage(CLibZip& zip, const std::string& stagingFolder, const StageOptions& options) {
    CloseOnExit closer{zip};
    const std::u16string folder16 = ToUtf16(stagingFolder);
    if (folder16.empty()) return Unusable(stagingFolder, "its name is not valid UTF-8.");
    std::vector<Member> members;
    if (PrepareResult checked = CheckMembers(zip, stagingFolder, &members);
        checked.outcome != PrepareOutcome::Ready) {
        return checked;
    }

    uint64_t needed = 0;
    for (const Member& m : members) needed += m.size;
    if (!options.dryRun) {
        // Told before a byte is written: a package that fills the disk would leave it full.
        if (const std::optional<uint64_t> room = platform::FreeSpace(stagingFolder); room && *room < needed) {
            return Failed(PrepareOutcome::NoSpace, FillIn(FillIn(kTextNoSpace, stagingFolder), std::to_string(needed)));
        }
    }

    PrepareResult result;
    StagedFiles staged;
    for (const Member& m : members) {
        if (StopRequested(options)) return Stopped();
        // The folder as the system names it (C:\...\RUD8A\ on Windows), the member's name as
        // the reader writes it.
        std::string name;
        if (!zip::ToFileSystemPath(m.name, &name)) return Invalid(kWhyControlCharacter);
        const std::string path = stagingFolder + name;
        result.paths.push_back(path);
        result.sizes.push_back(m.size);
        // Listed so the upload can drop it by name, but nothing is created for it.
        if (m.directory) continue;
        const std::string shown = ToUtf8(m.name);
        if (options.dryRun) {
            if (zip.CheckEntry(m.index) != kZipOk) return Invalid(FillIn(kWhyDamaged, shown));
            continue;
        }
        // A leftover the clearing could not remove (a folder with files in it) is in the way.
        const platform::FileKind kind = platform::StatusOf(path, false).kind;
        if (kind != platform::FileKind::Missing && kind != platform::FileKind::Regular) {
            return Unusable(stagingFolder, FillIn(kWhyInTheWay, shown));
        }
        platform::RemoveFile(path);
        errno = 0;
        const int extracted = zip.ExtractEntry(m.index, folder16 + m.name);
        const int error = errno;
        if (extracted != kZipCannotCreateFile) staged.paths.push_back(path);
        if (extracted == kZipOk) {
            if (options.memberStaged) options.memberStaged(path);
            continue;
        }
        if (platform::IsNoSpaceError(error)) {
            return Failed(PrepareOutcome::NoSpace, FillIn(FillIn(kTextNoSpace, stagingFolder), std::to_string(needed)));
        }
        return Invalid(FillIn(extracted == kZipReadWriteFailed ? kWhyDamaged : kWhyUnwritable, shown));
    }
    staged.keep = true;
    result.outcome = PrepareOutcome::Ready;
    // The count as text: the Windows C library's printf knows no %zu.
    Log(LogLevel::Info, "package: %s members %s %s", std::to_string(result.paths.size()).c_str(),
        options.dryRun ? "checked for" : "staged in", stagingFolder.c_str());
    return result;
}

PrepareResult PreparePackage(std::unique_ptr<CLibZip> zip, const StageOptions& options) {
    const std::string folder = StagingFolder();
    if (folder.empty()) {
        Log(LogLevel::Warning, "package: no temporary folder for the staging folder");
        zip->Close();
        return Unusable(kStagingFolderName, kWhyNoTemporaryFolder);
    }
    std::string why;
    // A dry run creates nothing, but refuses a folder the real run would refuse.
    if (!PrepareStagingFolder(folder, &why, !options.dryRun)) {
        Log(LogLevel::Warning, "package: staging folder %s refused: %s", folder.c_str(), why.c_str());
        zip->Close();
        return Unusable(folder, why);
    }
    // From here to the upload's end no other run may clear, stage or send in this folder. A dry
    // run writes nothing and reads only the archive, so it takes no lock.
    platform::File lock;
    if (!options.dryRun) {
        if (PrepareResult locked = LockStagingFolder(folder, options, &lock); locked.outcome != PrepareOutcome::Ready) {
            Log(LogLevel::Warning, "package: refused: %s", PrepareFailureText(locked).c_str());
            zip->Close();
            return locked;
        }
        ClearFirmwareNames(folder);
    }
    PrepareResult result = UnpackPackage(*zip, folder, options);
    if (result.outcome != PrepareOutcome::Ready) {
        const bool reasonInText = result.outcome == PrepareOutcome::StagingUnsafe;
        Log(LogLevel::Warning, "package: refused: %s%s%s", PrepareFailureText(result).c_str(),
            reasonInText || result.reason.empty() ? "" : " ", reasonInText ? "" : result.reason.c_str());
    } else {
        result.lock = std::move(lock);
    }
    return result;
}

OpenedPaths OpenPackage(const std::vector<std::string>& paths) {
    OpenedPaths opened;
    if (paths.size() != 1) return opened;
    const std::string& path = paths.front();
    // A path that cannot be read at all cannot be told from a package; saying so is the truth.
    platform::File file = platform::OpenForReading(path);
    if (!file.Valid()) {
        opened.kind = PathsAre::Unreadable;
        opened.error = errno;
        return opened;
    }
    // The bare end record of an archive with no members, which the reader does not take.
    uint8_t head[4] = {};
    const platform::FileStatus st = platform::StatusOf(file);
    const bool emptyArchive = st.kind == platform::FileKind::Regular && st.size == zip::kEndRecordSize &&
                              platform::ReadAt(file, 0, head, sizeof head) &&
                              GetLe32(head) == zip::kEndRecordSignature;
    file.Close();
    auto zip = std::make_unique<CLibZip>();
    const std::u16string path16 = ToUtf16(path);
    if (!path16.empty() && zip->Open(path16) == kZipOk) {
        opened.kind = PathsAre::Package;
        opened.zip = std::move(zip);
    } else if (emptyArchive) {
        opened.kind = PathsAre::EmptyArchive;
    }
    return opened;
}

FilesPlan PlanFiles(OpenedPaths opened, const std::vector<std::string>& paths, const StageOptions& options) {
    FilesPlan plan;
    plan.prepared.outcome = PrepareOutcome::Ready;
    if (opened.kind == PathsAre::Unreadable) {
        plan.prepared = Failed(PrepareOutcome::AccessDenied,
                               paths.front() + ": cannot be opened: " + platform::ErrorText(opened.error));
        return plan;
    }
    if (opened.kind != PathsAre::Package) {
        plan.upload = PlanUpload(paths);
        return plan;
    }
    plan.package = true;
    plan.prepared = PreparePackage(std::move(opened.zip), options);
    if (plan.prepared.outcome != PrepareOutcome::Ready) return plan;
    // What staging wrote is planned as any file is; what a dry run only read, by its members'
    // sizes.
    plan.upload = PlanUpload(plan.prepared.paths, options.dryRun ? &plan.prepared.sizes : nullptr);
    return plan;
}

FilesResult RunFiles(OpenedPaths opened, const std::vector<std::string>& paths, CLibUSB& link,
                     const UploadHost& host) {
    FilesResult result;
    // Staging for an upload that cannot run would only replace what another run is sending.
    if (opened.kind == PathsAre::Package && !link.IsOpen()) {
        opened.zip->Close();
        result.outcome = FilesOutcome::NotConnected;
        result.prepared = Failed(PrepareOutcome::NotConnected);
        return result;
    }
    FilesPlan plan = PlanFiles(std::move(opened), paths, StageOptions{false, host.stop, {}});
    if (plan.prepared.outcome != PrepareOutcome::Ready) {
        result.outcome = plan.prepared.outcome == PrepareOutcome::StagingUnsafe ? FilesOutcome::StagingRefused
                                                                               : FilesOutcome::PackageRefused;
        result.prepared = std::move(plan.prepared);
        return result;
    }
    result.upload = Upload(link, plan.upload, plan.package, host);
    // Let go only now: another run staging meanwhile would replace what was being sent.
    plan.prepared.lock.Close();
    result.prepared = std::move(plan.prepared);
    return result;
}

std::string PrepareFailureText(const PrepareResult& prepared) {
    switch (prepared.outcome) {
    case PrepareOutcome::Ready: return {};
    // A full disk is no fault of the package, but the page has no other word for it.
    case PrepareOutcome::InvalidFile:
    case PrepareOutcome::NoSpace: return kTextInvalidFile;
    case PrepareOutcome::StagingUnsafe: return FillIn(FillIn(kTextStagingUnsafe, prepared.subject), prepared.reason);
    case PrepareOutcome::AccessDenied: return kTextAccessDenied;
    case PrepareOutcome::TooLarge: return FileTooLargeText(prepared.subject);
    case PrepareOutcome::Stopped: return kTextStopped;
    case PrepareOutcome::NotConnected: return kTextNotConnected;
    }
    return kTextInvalidFile;
}

std::string FilesMessage(const FilesResult& result) {
    if (result.outcome != FilesOutcome::Uploaded) return PrepareFailureText(result.prepared);
    return EndedEarly(result.upload.outcome) ? EndingText(result.upload) : std::string();
}

}  // namespace tessaly
