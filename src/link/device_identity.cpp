// The identity query and the texts made from the identity block.
#include "link/device_identity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "link/read_transfer.h"
#include "link/text_codec.h"

namespace tessaly {

std::string DeviceIdentity::Serial() const {
    // The serial field is bytes 2 to 25. With no NUL among them, all 24 bytes are taken.
    const uint8_t* field = bytes.data() + 2;
    const uint8_t* end = std::find(field, field + kSerialFieldSize, uint8_t{0});
    return Windows1252ToUtf8(field, static_cast<size_t>(end - field));
}

// The version is a little-endian 32-bit value at offset 26.
uint32_t DeviceIdentity::Version() const { return GetLe32(bytes.data() + 26); }

bool QueryDeviceInfo(CLibUSB& link, DeviceIdentity& identity) {
    std::array<uint8_t, 1024> data{};
    const TransferResult r = RunReadTransfer(link, kIdentityRead, 0, data);
    if (r.status != TransferStatus::Ok) return false;
    // A short identity leaves the rest of the block zero rather than stale.
    identity.Clear();
    // Fewer than 42 received bytes leave the rest zero after Clear, and any bytes beyond 42 are
    // dropped.
    std::memcpy(identity.bytes.data(), data.data(), std::min<size_t>(r.received, kIdentitySize));
    return true;
}

bool IdentifySplicer(CLibUSB& link, DeviceIdentity& identity) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The result is ignored: a failed query leaves `identity` untouched, so only the marker
        // decides, and callers clear `identity` first.
        QueryDeviceInfo(link, identity);
        if (identity.Identified()) return true;
    }
    return false;
}

std::string FormatVersion(uint32_t v) {
    char text[40];
    // Example: 123 gives "1.2.3", and 1205 gives "12.0.5".
    std::snprintf(text, sizeof text, "%u.%u.%u", v / 100, (v / 10) % 10, v % 10);
    return text;
}

std::string ConnectedStatusText(const DeviceIdentity& identity) {
    const std::string serial = identity.Serial();
    const std::string version = FormatVersion(identity.Version());
    char text[200];
    // The model is printed as at least two lowercase hex digits, so 5 shows as "0x05".
    std::snprintf(text, sizeof text, "Connected.    SN: %s  |  Model: 0x%02x  |  Version: %s",
                  serial.c_str(), identity.Model(), version.c_str());
    return text;
}

}  // namespace tessaly
