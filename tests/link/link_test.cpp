// Finding, opening and closing the splicer on the virtual bus, and the raw transfers.
#include <gtest/gtest.h>

#include <cerrno>

#include "link/lib_usb.h"
#include "link/read_transfer.h"
#include "virtual_usb.h"

namespace tessaly {
namespace {

using testing::AttachedSplicer;
using testing::VirtualUsb;
using vsplicer::Bus;
using vsplicer::Splicer;

// The virtual bus is one shared instance, so it is reset before and after each test; buses,
// devices, failures and handle counts from one test never carry into the next.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override { Bus::Instance().Reset(); }
    void TearDown() override { Bus::Instance().Reset(); }
    static std::shared_ptr<Splicer> NewSplicer() { return std::make_shared<Splicer>(); }
};

TEST_F(LinkTest, NoSplicerFoundLeavesLinkClosed) {
    CLibUSB link(VirtualUsb());
    link.Init();
    EXPECT_EQ(link.FindDevice(), nullptr);  // no bus at all
    Bus::Instance().AddBus();
    // Init runs again after the bus is added, and the search that follows goes over that new,
    // empty bus.
    link.Init();
    EXPECT_EQ(link.FindDevice(), nullptr);  // an empty bus
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(LinkTest, IgnoresOtherProductsAndTakesTheEarlierBus) {
    auto& bus = Bus::Instance();
    bus.AddBus();
    bus.AddBus();
    // This device is on bus 0 and plugged first, so a search that matched on the maker alone would
    // return it; the 0x6124 check below shows it is passed over.
    bus.Plug(0, NewSplicer(), 0x03EB, 0x6125);  // same maker, other product
    auto second = NewSplicer();
    auto first = NewSplicer();
    // `second` is plugged before `first` but on bus 1, so getting `first` shows the search follows
    // bus order, not plug order.
    bus.Plug(1, second);
    bus.Plug(0, first);
    vsplicer::Identity id;
    id.serial = "FIRST";
    first->SetIdentity(id);

    CLibUSB link(VirtualUsb());
    link.Init();
    struct usb_device* dev = link.FindDevice();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->descriptor.idProduct, 0x6124);
    ASSERT_NE(link.OpenDevice(dev), nullptr);
    // The device on bus 0 answers: a packet sent now lands in `first`.
    const uint8_t payload[] = {0x05, 0x03};
    // The splicer keeps the payload's second byte as its model code (3 here, 2 in the framing
    // test), so only the splicer that got the packet reads other than -1.
    link.SendPacket(1, payload, 2);
    EXPECT_EQ(first->ModelCode(), 3);
    EXPECT_EQ(second->ModelCode(), -1);
}

TEST_F(LinkTest, FailedConfigurationOrClaimClosesTheHandle) {
    for (bool failConfig : {true, false}) {
        auto& bus = Bus::Instance();
        // Each pass starts from an empty bus, so only the one armed failure applies.
        bus.Reset();
        bus.AddBus();
        const int id = bus.Plug(0, NewSplicer());
        if (failConfig) bus.FailConfiguration(id, true);
        else bus.FailClaim(id, true);
        CLibUSB link(VirtualUsb());
        link.Init();
        EXPECT_EQ(link.OpenDevice(link.FindDevice()), nullptr);
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(bus.OpenHandles(), 0) << (failConfig ? "configuration" : "claim");
        // The interface was never claimed, so the handle must be closed without any release call.
        EXPECT_EQ(bus.ReleaseCalls(), 0);
    }
}

TEST_F(LinkTest, CloseReleasesTheInterfaceThenClosesOnce) {
    AttachedSplicer s;
    auto& bus = Bus::Instance();
    ASSERT_TRUE(s.link.IsOpen());
    EXPECT_EQ(bus.ClaimedInterfaces(), 1);
    s.link.CloseDevice();
    EXPECT_FALSE(s.link.IsOpen());
    EXPECT_EQ(bus.OpenHandles(), 0);
    EXPECT_EQ(bus.ClaimedInterfaces(), 0);
    EXPECT_EQ(bus.ReleaseCalls(), 1);
    s.link.CloseDevice();  // closed already: nothing happens
    EXPECT_EQ(bus.ReleaseCalls(), 1);
}

TEST_F(LinkTest, SecondOpenClosesTheFirstHandle) {
    AttachedSplicer s;
    // The fixture already holds a handle; the second open must give it up first, which leaves one
    // handle and one claim, and accounts for the one release.
    ASSERT_NE(s.link.OpenDevice(s.link.FindDevice()), nullptr);
    auto& bus = Bus::Instance();
    EXPECT_EQ(bus.OpenHandles(), 1);
    EXPECT_EQ(bus.ClaimedInterfaces(), 1);
    EXPECT_EQ(bus.ReleaseCalls(), 1);
}

TEST_F(LinkTest, DestructionClosesAnOpenLink) {
    auto& bus = Bus::Instance();
    bus.AddBus();
    bus.Plug(0, NewSplicer());
    {
        CLibUSB link(VirtualUsb());
        link.Init();
        ASSERT_NE(link.OpenDevice(link.FindDevice()), nullptr);
        EXPECT_EQ(bus.OpenHandles(), 1);
    }
    EXPECT_EQ(bus.OpenHandles(), 0);
    EXPECT_EQ(bus.ReleaseCalls(), 1);
}

TEST_F(LinkTest, ClosedLinkSendsNothingAndReadsFail) {
    AttachedSplicer s;
    s.link.CloseDevice();
    s.splicer->ClearRequests();
    const uint8_t payload[] = {0x05, 0x01};
    // Writes on a closed link report 0 bytes sent, while the read below reports a negative error.
    EXPECT_EQ(s.link.SendPacket(1, payload, 2), 0);
    EXPECT_EQ(s.link.WriteZeroLengthPacket(), 0);
    uint8_t buffer[64];
    EXPECT_LT(s.link.ReadReply(buffer, sizeof buffer, 100), 0);
    EXPECT_TRUE(s.splicer->Requests().empty());
    EXPECT_EQ(s.splicer->ModelCode(), -1);
}

TEST_F(LinkTest, SendPacketPutsTheFramedBytesOnTheWire) {
    AttachedSplicer s;
    s.splicer->ClearRequests();
    const uint8_t payload[] = {0x05, 0x02};
    EXPECT_EQ(s.link.SendPacket(1, payload, 2), 8);
    ASSERT_EQ(s.splicer->Requests().size(), 1u);
    // From a 2-byte payload, 8 bytes: FE EF, the first argument 0x01, the length as little-endian
    // 02 00, the payload 05 02, and the XOR of all bytes after FE EF: 01^02^00^05^02 = 04.
    EXPECT_EQ(s.splicer->Requests()[0], (std::vector<uint8_t>{0xFE, 0xEF, 0x01, 0x02, 0x00, 0x05, 0x02, 0x04}));
    EXPECT_EQ(s.splicer->ModelCode(), 2);
}

TEST_F(LinkTest, OversizedPayloadIsRefusedUnsent) {
    AttachedSplicer s;
    s.splicer->ClearRequests();
    std::vector<uint8_t> payload(600, 0);
    // The size is checked before sending: -EINVAL comes back and the splicer logs no request.
    EXPECT_EQ(s.link.SendPacket(2, payload.data(), 600), -EINVAL);
    EXPECT_TRUE(s.splicer->Requests().empty());
}

// A library that reports more bytes than were asked for would send every caller indexing past
// its buffer: the count is refused, and a transfer over such a library fails with nothing placed.
TEST_F(LinkTest, ReadReportingMoreThanAskedIsAnOverflow) {
    UsbApi api = VirtualUsb();
    api.bulk_read = [](usb_dev_handle* dev, int ep, char* bytes, int size, int timeout) {
        const int n = vsplicer::usb_bulk_read(dev, ep, bytes, size, timeout);
        // A real read happens; on success the count reported is one more than was asked for.
        return n < 0 ? n : size + 1;
    };
    auto splicer = NewSplicer();
    splicer->SetHistorySize(800);
    Bus::Instance().AddBus();
    Bus::Instance().Plug(0, splicer);
    CLibUSB link(api);
    link.Init();
    ASSERT_NE(link.OpenDevice(link.FindDevice()), nullptr);

    const uint8_t historyHeader[] = {0x00, 0x00, 0x01};
    ASSERT_GT(link.SendPacket(3, historyHeader, 3), 0);
    uint8_t buffer[64];
    // The header packet starts a history reply; asked for 8 bytes and told 9, ReadReply returns
    // -EOVERFLOW.
    EXPECT_EQ(link.ReadReply(buffer, 8, 1000), -EOVERFLOW);

    std::vector<uint8_t> data(800);
    const TransferResult r = RunReadTransfer(link, kHistoryRead, 0, data);
    EXPECT_NE(r.status, TransferStatus::Ok);
    // Inside a transfer the same inflated count must fail it and leave `received` at 0.
    EXPECT_EQ(r.received, 0u);
}

TEST_F(LinkTest, UnpluggedDeviceFailsTransfersButStaysOpenUntilClosed) {
    AttachedSplicer s;
    // Only the device leaves the bus; the link's handle is left as it was.
    Bus::Instance().Unplug(s.deviceId);
    const uint8_t payload[] = {0x00, 0x00, 0x04};
    EXPECT_LT(s.link.SendPacket(3, payload, 3), 0);
    uint8_t buffer[64];
    EXPECT_LT(s.link.ReadReply(buffer, sizeof buffer, 500), 0);
    EXPECT_TRUE(s.link.IsOpen());  // only the monitor's next search closes it
    // The search misses the unplugged splicer, which is what the monitor acts on.
    EXPECT_EQ(s.link.FindDevice(), nullptr);
}

}  // namespace
}  // namespace tessaly
