// The support report's file: a tar archive (POSIX ustar) compressed by zlib as gzip, built in
// memory, so that `tar -tzf` and every archive tool open it and it is saved whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaly::doctor {

struct ArchiveMember {
    std::string name;  // a plain name, no folder
    std::string data;
};

// The members as regular files (mode 0644, modified at `when`, seconds since 1970) in one
// folder `folder/`, as a .tar.gz. Names longer than 100 bytes with the folder are cut.
std::string TarGz(const std::string& folder, const std::vector<ArchiveMember>& members, int64_t when);

// The version of zlib that wrote it.
std::string CompressorVersion();

}  // namespace tessaly::doctor
