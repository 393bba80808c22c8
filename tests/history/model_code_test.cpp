// The model-code write: the bytes on the wire, and nothing sent without a splicer or for an
// index the combo box cannot hold.
#include <gtest/gtest.h>

#include "history/model_code.h"
#include "virtual_usb.h"

namespace tessaly::history {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ModelCode, WrittenOnceWithItsChecksum) {
    const std::pair<int, Bytes> cases[] = {
        {3, {0xFE, 0xEF, 0x01, 0x02, 0x00, 0x05, 0x03, 0x05}},
        {2, {0xFE, 0xEF, 0x01, 0x02, 0x00, 0x05, 0x02, 0x04}},
        {0, {0xFE, 0xEF, 0x01, 0x02, 0x00, 0x05, 0x00, 0x06}},
    };
    for (const auto& [index, packet] : cases) {
        tessaly::testing::AttachedSplicer s;
        s.splicer->ClearRequests();
        EXPECT_EQ(WriteModelCode(s.link, index), 8);
        EXPECT_EQ(s.splicer->Requests(), std::vector<Bytes>{packet}) << index;
        EXPECT_EQ(s.splicer->ModelCode(), index);
    }
}

TEST(ModelCode, NothingIsSentWithoutASplicerOrForABadIndex) {
    tessaly::testing::AttachedSplicer s;
    s.splicer->ClearRequests();
    EXPECT_LT(WriteModelCode(s.link, 6), 0);
    EXPECT_LT(WriteModelCode(s.link, -1), 0);
    s.link.CloseDevice();
    EXPECT_EQ(WriteModelCode(s.link, 1), 0);
    EXPECT_TRUE(s.splicer->Requests().empty());
    EXPECT_EQ(s.splicer->ModelCode(), -1);
}

}  // namespace
}  // namespace tessaly::history
