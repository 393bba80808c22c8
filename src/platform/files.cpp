// What a file handle does the same way on both systems; closing is each system's own.
#include "platform/files.h"

#include <utility>

namespace tessaly::platform {

File::~File() { Close(); }

File::File(File&& other) noexcept : m_native(std::exchange(other.m_native, kInvalid)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_native = std::exchange(other.m_native, kInvalid);
    }
    return *this;
}

}  // namespace tessaly::platform
