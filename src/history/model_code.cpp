// The model-code write.
#include "history/model_code.h"

#include <cerrno>

#include "link/protocol.h"

namespace tessaly::history {

int WriteModelCode(CLibUSB& link, int index) {
    if (index < 0 || index >= kModelCodeCount) return -EINVAL;
    const uint8_t payload[2] = {kSettingModelCode, static_cast<uint8_t>(index)};
    // Held until return, so the open check and the send fall within one exchange; a closed link
    // sends nothing and returns 0.
    auto exchange = link.LockExchange();
    if (!link.IsOpen()) return 0;
    return link.SendPacket(kCommandWriteSetting, payload, sizeof payload);
}

}  // namespace tessaly::history
