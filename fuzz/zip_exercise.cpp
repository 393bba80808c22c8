// One pass of the archive reader over an archive, touching every operation.
#include "zip_exercise.h"

#include "archive/lib_zip.h"

namespace tessaly::fuzzing {

void ExerciseArchive(const std::u16string& archivePath, const std::u16string& stagingFolder) {
    CLibZip zip;
    if (zip.Open(archivePath) != kZipOk) return;
    ZipEntryInfo info;
    zip.GetEntry(-1, &info);
    const int count = info.index;
    for (int i = 0; i < count; ++i) {
        if (zip.GetEntry(i, &info) != kZipOk) continue;
        zip.ExtractEntry(i, u"out.bin");
        zip.ExtractEntry(i, stagingFolder + u"/" + info.name);
        // An absolute name as it stands would be a destination anywhere on the disk, chosen by
        // the caller; no caller passes one, and a fuzzer must not write there.
        if (info.name[0] != u'/' && info.name[0] != u'\\') zip.ExtractEntry(i, info.name);
    }
    for (int i = count; i-- > 0;) zip.GetEntry(i, &info);
    zip.Close();
}

void RemoveTree(const std::filesystem::path& root) {
    std::error_code ec;
    // Files in a folder without write permission could not be removed, nor on Windows a file
    // with the read-only attribute.
    using std::filesystem::perms;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink(ec)) continue;
        if (it->is_directory(ec)) {
            std::filesystem::permissions(it->path(), perms::owner_all, ec);
        } else {
            std::filesystem::permissions(it->path(), perms::owner_write, std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::remove_all(root, ec);
}

}  // namespace tessaly::fuzzing
