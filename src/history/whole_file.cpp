// The temporary-name-then-rename save, and the cases where a name is not simply replaced.
#include "history/whole_file.h"

#include <cerrno>

#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/whole_file_steps.h"

namespace tessaly::history {
namespace {

// Default names take a suffix up to this number before the save gives up.
constexpr int kMaxSuffix = 9999;

int WriteParts(const platform::File& file, std::initializer_list<std::span<const uint8_t>> parts) {
    for (std::span<const uint8_t> part : parts) {
        if (const int error = platform::WriteAll(file, part); error != 0) return error;
    }
    return 0;
}

size_t NameStart(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (platform::IsPathSeparator(path[i - 1])) return i;
    }
    return 0;
}

std::string FolderPart(const std::string& path) { return path.substr(0, NameStart(path)); }

// Gives the temporary file a name that nothing has: `path`, else `path` with -2, -3...
int TakeFreeName(const std::string& temporary, const std::string& path, std::string* taken) {
    for (int number = 1; number <= kMaxSuffix; ++number) {
        const std::string candidate = number == 1 ? path : WithNumberSuffix(path, number);
        const int error = platform::ClaimName(temporary, candidate);
        if (error == EEXIST) continue;
        if (error == 0) *taken = candidate;
        return error;
    }
    return EEXIST;
}

// Pipes and character devices have no name to replace: they are written into as they are.
SaveOutcome WriteInto(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts) {
    platform::File file = platform::OpenForWritingInto(path);
    if (!file.Valid()) return {errno, path};
    int error = WriteParts(file, parts);
    if (const int closed = file.Close(); closed != 0 && error == 0) error = closed;
    return {error, path};
}

}  // namespace

std::string WithNumberSuffix(const std::string& path, int number) {
    const size_t nameStart = NameStart(path);  // 0 when there is no folder part
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();  // ".profile" has none
    return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

SaveOutcome SaveWholeFile(const SaveTarget& target, std::initializer_list<std::span<const uint8_t>> parts) {
    if (target.kind == SaveKind::StandardOutput) {
        int error = 0;
        for (std::span<const uint8_t> part : parts) {
            if (error == 0) error = platform::WriteToStandardOutput(part);
        }
        if (error == 0) error = platform::FlushStandardOutput();
        return {error, "-"};
    }
    const std::string& named = target.path;
    if (named.empty() || platform::IsPathSeparator(named.back())) return {EISDIR, named};

    // A name Windows keeps for a device would send the bytes there, or nowhere, and be reported
    // saved.
    if (platform::IsDeviceName(named)) return {platform::kErrorDeviceName, named};

    std::string path = named;
    bool replacing = false;
    if (target.kind == SaveKind::Chosen) {
        // Where the name leads, links followed, decides what "saving there" means.
        const platform::FileStatus st = platform::StatusOf(named, true);
        if (st.kind != platform::FileKind::Missing) {
            if (st.kind == platform::FileKind::Fifo || st.kind == platform::FileKind::CharDevice) {
                return WriteInto(named, parts);
            }
            if (st.kind == platform::FileKind::Folder) return {EISDIR, named};
            if (st.kind != platform::FileKind::Regular) return {EEXIST, named};
            if (!platform::MayReplace(named)) return {EACCES, named};
            replacing = true;
        }
        if (const int error = platform::FollowLinks(named, &path); error != 0) return {error, named};
    }

    std::string temporary;
    platform::File file = platform::CreateTemporaryIn(FolderPart(path), &temporary);
    if (!file.Valid()) return {errno, named};
    int error = 0;
    // The replacement is the same file to its owner and to everyone else.
    if (replacing) error = platform::TakeOverAccess(file, named);
    if (error == 0) error = WriteParts(file, parts);
    // A customer's record must survive a power cut right after it was reported saved.
    if (error == 0) error = platform::FlushToDisk(file);
    if (const int closed = file.Close(); closed != 0 && error == 0) error = closed;
    std::string taken = path;
    if (error == 0) {
        error = target.kind == SaveKind::Default ? TakeFreeName(temporary, path, &taken)
                                                 : platform::ReplaceName(temporary, path);
    }
    if (error != 0) {
        platform::RemoveFile(temporary);
        return {error, named};
    }
    // A link that was followed keeps the name the user gave.
    return {0, target.kind == SaveKind::Default ? taken : named};
}

}  // namespace tessaly::history
