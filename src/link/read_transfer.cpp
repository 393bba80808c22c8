// The two-stage read transfer.
#include "link/read_transfer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "platform/error_text.h"
#include "base/log.h"
#include "link/packet.h"

namespace tessaly {
namespace {

constexpr int kReplyAreaSize = 1024;  // the largest read any use asks for

int SendHeaderRequest(CLibUSB& link, const ReadTransferUse& use, uint32_t argument) {
    uint8_t payload[7] = {0, 0, use.selector};
    int length = 3;
    if (use.hasArgument) {
        PutLe32(payload + 3, argument);
        length = 7;
    }
    return link.SendPacket(kCommandRead, payload, length);
}

// Why a reply was refused, for the log: the read's error, or its size, or the echoed block.
std::string RefusedWhy(int n, const uint8_t* frame) {
    if (n < 0) return platform::ErrorText(-n);
    if (n < kReplyDataOffset + 4 || frame == nullptr) return std::to_string(n) + " bytes";
    return "echoed block " + std::to_string(GetLe16(frame + 5));
}

int SendDataRequest(CLibUSB& link, uint16_t block, uint32_t offset, uint32_t remaining) {
    uint8_t payload[10];
    PutLe16(payload, block);
    PutLe32(payload + 2, offset);
    PutLe32(payload + 6, remaining);
    return link.SendPacket(kCommandRead, payload, sizeof payload);
}

}  // namespace

TransferResult RunReadTransfer(CLibUSB& link, const ReadTransferUse& use, uint32_t argument,
                               std::span<uint8_t> destination, TransferObserver* observer,
                               const StopToken* stop) {
    TransferResult result;
    auto stopped = [stop, &result] {
        if (stop == nullptr || !stop->StopRequested()) return false;
        result.status = TransferStatus::Stopped;
        return true;
    };
    std::array<uint8_t, kReplyAreaSize> reply;
    const int headerSize = std::min(use.headerReadSize, kReplyAreaSize);

    // The link is held for the whole transfer, not only for each exchange: the splicer serves
    // a data request from the object of the latest header request, so another transfer's
    // header request in between would make it send the wrong object's bytes.
    auto transfer = link.LockExchange();
    if (stopped()) return result;
    SendHeaderRequest(link, use, argument);
    if (observer) observer->HeaderSent();
    int n = link.ReadReply(reply.data(), headerSize, use.headerTimeoutMs);
    // A reply of 8 to 10 bytes cannot hold all of L: it fails like a short one.
    if (n < kReplyDataOffset + 4 || GetLe16(reply.data() + 5) != 0) {
        Log(LogLevel::Warning, "read transfer %u: header reply refused (%s)", use.selector, RefusedWhy(n, reply.data()).c_str());
        return result;
    }
    Log(LogLevel::Debug, "read transfer %u: %d bytes announced", use.selector, static_cast<int>(GetLe32(reply.data() + kReplyDataOffset)));
    const int32_t length = static_cast<int32_t>(GetLe32(reply.data() + kReplyDataOffset));
    result.length = length;

    if (use.requirePositiveLength && length < 1) {
        result.status = TransferStatus::NotFound;
        return result;
    }
    if (length < 0) {  // no frame fits a negative length
        result.status = TransferStatus::DataFailed;
        return result;
    }
    if (!use.singleReply && static_cast<uint64_t>(length) > destination.size()) {
        result.status = TransferStatus::TooLarge;
        return result;
    }

    const uint32_t total = static_cast<uint32_t>(length);
    uint16_t block = 1;
    uint32_t offset = 0;
    int badReplies = 0;
    result.status = TransferStatus::DataFailed;
    for (;;) {
        const uint32_t remaining = total - offset;
        const int readSize = static_cast<int>(
            std::min<uint64_t>(uint64_t{remaining} + kMinReplySize, static_cast<uint64_t>(use.dataReadCap)));
        const int readCap = std::min(readSize, kReplyAreaSize);
        if (stopped()) return result;
        SendDataRequest(link, block, offset, remaining);
        if (observer) observer->DataRequestSent();
        n = link.ReadReply(reply.data(), readCap, use.dataTimeoutMs);
        if (n < kMinReplySize) {
            Log(LogLevel::Warning, "read transfer %u: data reply for block %u failed (%s)", use.selector, block, RefusedWhy(n, nullptr).c_str());
            return result;
        }
        // A single reply announced longer than the read is cut: its last byte read is not its
        // checksum, so it cannot be tested and is refused, whatever that byte happens to be.
        if (use.singleReply && uint64_t{remaining} + kMinReplySize > static_cast<uint64_t>(readCap)) return result;
        const uint32_t pieceSize = static_cast<uint32_t>(n - kMinReplySize);
        // A reply with no data would never finish the transfer: it spends the budget like a
        // bad checksum does.
        if (!ReplyChecksumOk(reply.data(), n) || (pieceSize == 0 && !use.singleReply)) {
            const char* why = pieceSize == 0 && !use.singleReply ? "no data" : "bad checksum";
            if (badReplies >= use.toleratedBadReplies) {
                Log(LogLevel::Warning, "read transfer %u: data reply for block %u refused (%s), no retry left", use.selector, block, why);
                return result;
            }
            ++badReplies;
            Log(LogLevel::Warning, "read transfer %u: data reply for block %u refused (%s), asking again (retry %d of %d)", use.selector, block, why, badReplies, use.toleratedBadReplies);
            continue;
        }
        const size_t room = offset < destination.size() ? destination.size() - offset : 0;
        const size_t kept = std::min<size_t>(pieceSize, room);
        if (kept > 0) std::memcpy(destination.data() + offset, reply.data() + kReplyDataOffset, kept);
        offset += pieceSize;
        result.received = static_cast<uint32_t>(std::min<uint64_t>(offset, destination.size()));
        block = static_cast<uint16_t>(GetLe16(reply.data() + 5) + 1);
        if (observer) observer->DataAccepted(offset, length);
        if (use.singleReply || offset >= total) break;
    }
    result.status = TransferStatus::Ok;
    return result;
}

}  // namespace tessaly
