// Firmware file names and kind codes.
#include "firmware_kinds.h"

#include <sys/stat.h>

namespace tessaly {

std::string_view FileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int ClassifyFirmwareName(std::string_view fileName) {
    const std::string_view name = FileNameOf(fileName);
    for (int i = 0; i < kFirmwareKindCount; ++i) {
        const std::string_view base = kFirmwareBaseNames[static_cast<size_t>(i)];
        if (name == base) return i;
        if (name.size() == kNandPrefix.size() + base.size() && name.starts_with(kNandPrefix) &&
            name.ends_with(base)) {
            return i;
        }
    }
    return -1;
}

std::string DescribeNonFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    return "not a regular file";
}

}  // namespace tessaly
