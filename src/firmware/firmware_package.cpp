// Staging a firmware package, and the dispatch of chosen files to the package or the upload.
#include "firmware_package.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "firmware_kinds.h"
#include "firmware_texts.h"
#include "log.h"
#include "zip_metadata.h"
#include "zip_paths.h"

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

}  // namespace

std::string StagingFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base != "/") base += '/';
    return base + kStagingFolderName + "/";
}

bool PrepareStagingFolder(const std::string& folder, std::string* why) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // An existing folder is kept as it is, and only used when it is unmistakably this user's.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *why = "it is a symbolic link.";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = "it is not a folder.";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = "it belongs to another user.";
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = "other users can write into it.";
        return false;
    }
    return true;
}

void ClearFirmwareNames(const std::string& folder) {
    for (const std::string_view base : kFirmwareBaseNames) {
        // The folder is ours, so a read-only leftover goes as easily as any other file.
        ::unlink((folder + std::string(base)).c_str());
        ::unlink((folder + std::string(kNandPrefix) + std::string(base)).c_str());
    }
}

bool UnpackPackage(CLibZip& zip, const std::string& stagingFolder,
                   std::vector<std::string>& uploadList) {
    CloseOnExit closer{zip};
    uploadList.clear();
    ZipEntryInfo info;
    if (zip.GetEntry(-1, &info) != kZipOk) return false;
    const int count = info.index;
    const std::u16string folder16 = ToUtf16(stagingFolder);
    if (folder16.empty()) return false;
    for (int i = 0; i < count; ++i) {
        if (zip.GetEntry(i, &info) != kZipOk) return false;
        const std::u16string name(info.name);
        // Members stay at the top level of the staging folder: nothing is written beside or
        // beneath it, and no folder is made for them.
        if (name.empty() || zip::HasDotDotComponent(name) || zip::HasDriveLetter(name) ||
            zip::IsAbsolute(name)) {
            Log(LogLevel::Warning, "package: member %d would be written outside the staging folder: package refused", i);
            return false;
        }
        const bool directory = IsDirectoryEntry(info, name);
        const std::u16string_view inner(name.data(), directory ? name.size() - 1 : name.size());
        for (const char16_t c : inner) {
            if (!zip::IsSeparator(c)) continue;
            Log(LogLevel::Warning, "package: member %d lies in a folder: package refused", i);
            return false;
        }

        const std::u16string staged16 = folder16 + name;
        std::string staged;
        if (!zip::ToFileSystemPath(staged16, &staged)) return false;
        uploadList.push_back(staged);
        // Listed so the upload can drop it by name, but nothing is created for it.
        if (directory) continue;
        ::unlink(staged.c_str());
        if (zip.ExtractEntry(i, staged16) != kZipOk) {
            Log(LogLevel::Warning, "package: %s cannot be unpacked: package refused", staged.c_str());
            return false;
        }
    }
    return true;
}

PrepareResult PreparePackage(std::unique_ptr<CLibZip> zip) {
    PrepareResult result;
    const std::string folder = StagingFolder();
    std::string why;
    if (!PrepareStagingFolder(folder, &why)) {
        Log(LogLevel::Warning, "package: staging folder %s refused: %s", folder.c_str(), why.c_str());
        zip->Close();
        result.outcome = PrepareOutcome::StagingUnsafe;
        result.message = FillIn(FillIn(kTextStagingUnsafe, folder), why);
        return result;
    }
    ClearFirmwareNames(folder);
    if (!UnpackPackage(*zip, folder, result.paths)) {
        result.outcome = PrepareOutcome::InvalidFile;
        result.message = kTextInvalidFile;
        return result;
    }
    result.outcome = PrepareOutcome::Ready;
    Log(LogLevel::Info, "package: %zu members staged in %s", result.paths.size(), folder.c_str());
    return result;
}

std::unique_ptr<CLibZip> OpenPackage(const std::vector<std::string>& paths) {
    if (paths.size() != 1) return nullptr;
    auto zip = std::make_unique<CLibZip>();
    const std::u16string path16 = ToUtf16(paths.front());
    if (path16.empty() || zip->Open(path16) != kZipOk) return nullptr;
    return zip;
}

SubmitOutcome SubmitFiles(const std::vector<std::string>& paths, CFirmwareUpload& upload,
                          UploadHost& host) {
    // Staging now would replace files the running upload may be reading.
    if (upload.IsRunning()) return SubmitOutcome::Busy;
    if (std::unique_ptr<CLibZip> zip = OpenPackage(paths)) {
        const PrepareResult prepared = PreparePackage(std::move(zip));
        if (prepared.outcome != PrepareOutcome::Ready) {
            host.ShowMessage(prepared.message);
            return prepared.outcome == PrepareOutcome::StagingUnsafe ? SubmitOutcome::StagingRefused
                                                                     : SubmitOutcome::PackageRefused;
        }
        return upload.Start(prepared.paths, true) ? SubmitOutcome::UploadStarted
                                                  : SubmitOutcome::Busy;
    }
    return upload.Start(paths, false) ? SubmitOutcome::UploadStarted : SubmitOutcome::Busy;
}

}  // namespace tessaly
