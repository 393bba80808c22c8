// Start packet layout and the acknowledgement test of the firmware write.
#include "firmware/firmware_wire.h"

#include "base/bytes.h"
#include "link/packet.h"
#include "link/protocol.h"

namespace tessaly {

// Bytes 0 and 1 carry block number 0, bytes 2 to 5 the size and byte 6 the kind code, so all seven
// payload bytes are written.
void BuildStartPayload(uint32_t size, uint8_t kindCode, uint8_t out[kStartPayloadSize]) {
    PutLe16(out, 0);
    PutLe32(out + kStartSizeOffset, size);
    out[kStartKindOffset] = kindCode;
}

// The length test comes first, so the reply's bytes are examined only when exactly 16 arrived.
bool AckIsGood(const uint8_t* reply, int n, uint16_t expected) {
    return n == kAckSize && reply[0] == kStartByte0 && reply[1] == kStartByte1 &&
           reply[kAckCommandOffset] == kCommandFirmware &&
           GetLe16(reply + kAckBlockOffset) == expected &&
           XorChecksum(reply + 2, kAckChecksumOffset - 2) == reply[kAckChecksumOffset];
}

}  // namespace tessaly
