// The link over the system's own libusb-0.1.so.4, talking to the virtual splicer through
// emulated usbfs nodes: how the real library enumerates, times out, and fails when the device
// leaves or sends too much, and the same fault table run on the drop-in's virtual bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "link/connection.h"
#include "link/device_identity.h"
#include "link/lib_usb.h"
#include "link/read_transfer.h"
#include "system_libusb.h"
#include "link/usb_api.h"
#include "vsplicer/usbfs_bed.h"
#include "virtual_usb.h"

namespace tessaly {
namespace {

using vsplicer::Fault;
using Kind = Fault::Kind;
using Bytes = std::vector<uint8_t>;

const UsbApi& SystemUsb() {
    std::string error;
    const UsbApi* api = LoadUsbLibrary(&error);
    if (api == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return *api;
}

// Waits, with a bound, for something another thread makes true; the bound only keeps a broken
// build from hanging (CTest's time-out would catch it later).
template <typename Condition>
bool Eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One splicer on bus 1 of a fresh testbed, seen through the system's libusb.
struct UsbfsTest : ::testing::Test {
    vsplicer::UsbfsBed bed;
    std::shared_ptr<vsplicer::Splicer> splicer = std::make_shared<vsplicer::Splicer>();
    int id = -1;
    CLibUSB link{SystemUsb()};

    UsbfsTest() {
        bed.AddBus();
        id = bed.Plug(0, splicer);
        link.Init();
    }
    ~UsbfsTest() override { link.CloseDevice(); }

    void Open() { ASSERT_NE(link.OpenDevice(link.FindDevice()), nullptr); }
    int SendIdentityHeader() {
        const uint8_t payload[3] = {0, 0, kSelectIdentity};
        return link.SendPacket(kCommandRead, payload, 3);
    }
};

const Bytes kIdentityHeaderRequest = {0xFE, 0xEF, 0x03, 0x03, 0x00, 0x00, 0x00, 0x04, 0x04};

TEST_F(UsbfsTest, SplicerIsFoundOpenedAndIdentified) {
    DeviceIdentity identity;
    ASSERT_EQ(PollConnection(link, identity), PollResult::Identified);
    EXPECT_EQ(ConnectedStatusText(identity), "Connected.    SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0");
    // The request reached the device byte for byte through the URB.
    ASSERT_FALSE(splicer->Requests().empty());
    EXPECT_EQ(splicer->Requests().front(), kIdentityHeaderRequest);
    EXPECT_EQ(PollConnection(link, identity), PollResult::StillOpen);
}

TEST_F(UsbfsTest, ReplyDueLaterIsWaitedFor) {
    // The reply is not ready when the library first reaps: the handler's parking path.
    splicer->SetLatency(std::chrono::milliseconds(3));
    DeviceIdentity identity;
    EXPECT_EQ(PollConnection(link, identity), PollResult::Identified);
}

TEST(UsbfsBus, NoSplicerMeansNotFound) {
    // An empty bus, and a bus with only the maker's other product.
    for (bool otherDevice : {false, true}) {
        vsplicer::UsbfsBed bed;
        bed.AddBus();
        if (otherDevice) bed.Plug(0, nullptr, 0x03EB, 0x6125);
        CLibUSB link{SystemUsb()};
        link.Init();
        DeviceIdentity identity;
        EXPECT_EQ(PollConnection(link, identity), PollResult::NotFound) << otherDevice;
        EXPECT_FALSE(link.IsOpen());
    }
}

TEST(UsbfsBus, SplicerOnTheLaterBusIsFound) {
    vsplicer::UsbfsBed bed;
    bed.AddBus();
    bed.AddBus();
    bed.Plug(1, std::make_shared<vsplicer::Splicer>());
    CLibUSB link{SystemUsb()};
    link.Init();
    DeviceIdentity identity;
    EXPECT_EQ(PollConnection(link, identity), PollResult::Identified);
}

TEST_F(UsbfsTest, RefusedConfigurationOrClaimLeavesTheLinkClosed) {
    struct Case {
        bool configuration;
        OpenError::Step step;
    };
    for (const Case c : {Case{true, OpenError::Step::Configuration}, Case{false, OpenError::Step::Claim}}) {
        bed.FailConfiguration(id, c.configuration ? EBUSY : 0);
        bed.FailClaim(id, c.configuration ? 0 : EBUSY);
        OpenError error;
        DeviceIdentity identity;
        EXPECT_EQ(PollConnection(link, identity, nullptr, &error), PollResult::OpenFailed);
        EXPECT_EQ(error.step, c.step);
        EXPECT_EQ(error.error, EBUSY);
        EXPECT_FALSE(link.IsOpen());
    }
    bed.FailConfiguration(id, 0);
    bed.FailClaim(id, 0);
    DeviceIdentity identity;
    EXPECT_EQ(PollConnection(link, identity), PollResult::Identified);
}

TEST_F(UsbfsTest, UnplugDuringAReadGivesZeroBytesThenNoDevice) {
    Open();
    splicer->Arm({Kind::NoReply, 1});
    ASSERT_EQ(SendIdentityHeader(), 9);
    std::atomic<int> read{1};
    std::thread reader([&] {
        uint8_t buffer[512];
        read = link.ReadReply(buffer, sizeof buffer, kTransferTimeoutMs);
    });
    ASSERT_TRUE(Eventually([&] { return bed.PendingReads(id) == 1; }));
    bed.Unplug(id);
    reader.join();
    // The real library reports the read cut short by the unplug as an empty read, not an
    // error; the link must take it as a failed read, and the next exchange sees the device gone.
    EXPECT_EQ(read.load(), 0);
    EXPECT_EQ(SendIdentityHeader(), -ENODEV);
    DeviceIdentity identity;
    EXPECT_EQ(PollConnection(link, identity), PollResult::Lost);
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(UsbfsTest, UnplugDuringAHistoryDownloadFailsIt) {
    // Pulled out while a data read waits for its reply: the download must end failed, with
    // what it has marked as received and nothing more, and the next poll finds the splicer gone.
    Open();
    splicer->SetHistorySize(100000);  // 199 replies: seconds of room even on a busy machine
    splicer->SetLatency(std::chrono::milliseconds(20));  // each reply waits: room to unplug
    struct Progress : TransferObserver {
        std::atomic<uint32_t> offset{0};
        void DataAccepted(uint32_t o, int32_t) override { offset = o; }
    } progress;
    Bytes out(100000);
    TransferResult r;
    std::thread download([&] { r = RunReadTransfer(link, kHistoryRead, 0, out, &progress); });
    const bool reached = Eventually([&] { return progress.offset >= 3 * 504 && bed.PendingReads(id) == 1; });
    bed.Unplug(id);
    download.join();
    ASSERT_TRUE(reached);
    EXPECT_EQ(r.status, TransferStatus::DataFailed);
    EXPECT_GE(r.received, 3u * 504);
    EXPECT_LT(r.received, 100000u);
    const Bytes whole = splicer->HistoryFile();
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + r.received, whole.begin()));
    DeviceIdentity identity;
    EXPECT_EQ(PollConnection(link, identity), PollResult::Lost);
}

TEST_F(UsbfsTest, PlugAgainAfterUnplugIsIdentifiedAgain) {
    DeviceIdentity identity;
    ASSERT_EQ(PollConnection(link, identity), PollResult::Identified);
    const std::string firstNode = bed.DeviceNode(id);
    bed.Unplug(id);
    EXPECT_EQ(PollConnection(link, identity), PollResult::Lost);
    EXPECT_EQ(PollConnection(link, identity), PollResult::NotFound);
    const int again = bed.Plug(0, splicer);
    EXPECT_NE(bed.DeviceNode(again), firstNode);  // a new device number, as the kernel gives
    EXPECT_EQ(PollConnection(link, identity), PollResult::Identified);
}

TEST_F(UsbfsTest, TimedOutReadIsWithdrawnAndDoesNotLeakIntoTheNext) {
    Open();
    splicer->Arm({Kind::NoReply, 1});
    ASSERT_EQ(SendIdentityHeader(), 9);
    uint8_t buffer[1024];
    EXPECT_EQ(link.ReadReply(buffer, sizeof buffer, 30), -ETIMEDOUT);
    EXPECT_EQ(bed.PendingReads(id), 0);
    // A withdrawn read that came back later would hand this exchange the wrong reply.
    DeviceIdentity identity;
    EXPECT_TRUE(QueryDeviceInfo(link, identity));
    EXPECT_EQ(identity.Serial(), "AB1234");
}

TEST_F(UsbfsTest, ReplyLargerThanTheReadReadsAsNothing) {
    Open();
    ASSERT_EQ(SendIdentityHeader(), 9);
    uint8_t buffer[1024];
    EXPECT_EQ(link.ReadReply(buffer, 8, kIdentityHeaderTimeoutMs), 0);  // the header reply is 12 bytes
    // An identity data reply one byte too long fails the first query; the second succeeds.
    splicer->Arm({Kind::LongReply, 2, 1});
    DeviceIdentity identity;
    EXPECT_TRUE(IdentifySplicer(link, identity));
    EXPECT_TRUE(identity.Identified());
}

TEST_F(UsbfsTest, ZeroLengthWriteReachesTheDevice) {
    // The firmware upload answers a bad acknowledgement with an empty write, and the device
    // says its last acknowledgement again; the real library must send that write, not skip it.
    Open();
    const uint8_t start[7] = {0, 0, 4, 0, 0, 0, 0xAB};  // block 0, 4 bytes, kind 0xAB
    ASSERT_EQ(link.SendPacket(kCommandFirmware, start, sizeof start), 13);
    uint8_t ack[64], again[64];
    ASSERT_EQ(link.ReadReply(ack, sizeof ack, kTransferTimeoutMs), 16);
    EXPECT_EQ(link.WriteZeroLengthPacket(), 0);
    EXPECT_TRUE(splicer->Requests().back().empty());
    ASSERT_EQ(link.ReadReply(again, sizeof again, kTransferTimeoutMs), 16);
    EXPECT_EQ(Bytes(ack, ack + 16), Bytes(again, again + 16));
}

TEST_F(UsbfsTest, BusSearchesDuringADownloadLeaveItWhole) {
    // The monitor searches the bus while the window downloads: the real library then re-reads
    // every node (opening the splicer's node again) between the download's transfers.
    Open();
    splicer->SetHistorySize(64 * 1024);
    std::atomic<bool> done{false};
    std::atomic<int> searches{0}, missed{0};
    std::thread monitor([&] {
        while (!done) {
            if (link.FindDevice() == nullptr) ++missed;
            ++searches;
        }
    });
    Bytes out(64 * 1024);
    const TransferResult r = RunReadTransfer(link, kHistoryRead, 0, out);
    done = true;
    monitor.join();
    EXPECT_EQ(r.status, TransferStatus::Ok);
    EXPECT_EQ(out, splicer->HistoryFile());
    EXPECT_GT(searches.load(), 0);
    EXPECT_EQ(missed.load(), 0);
}

// The same read transfer over both fronts. Short time-outs keep the no-reply cases quick.
struct FaultCase {
    const char* what;
    std::vector<Fault> faults;
    TransferStatus dropIn;
    TransferStatus usbfs;  // differs only where the real library differs
};

ReadTransferUse QuickHistory() {
    ReadTransferUse use = kHistoryRead;
    use.headerTimeoutMs = 50;
    use.dataTimeoutMs = 50;
    return use;
}

constexpr size_t kHistoryBytes = 3000;  // six data replies (replies 2 to 7), the last one short

TransferResult RunOn(CLibUSB& link, const FaultCase& c, vsplicer::Splicer& splicer, Bytes& out) {
    splicer.SetHistorySize(kHistoryBytes);
    for (const Fault& f : c.faults) splicer.Arm(f);
    out.assign(kHistoryBytes, 0);
    return RunReadTransfer(link, QuickHistory(), 0, out);
}

TEST(UsbfsFaults, ReadTransferOnBothFronts) {
    using S = TransferStatus;
    const FaultCase cases[] = {
        {"clean", {}, S::Ok, S::Ok},
        {"bad checksums are retried", {{Kind::BadChecksum, 3}, {Kind::BadChecksum, 4}}, S::Ok, S::Ok},
        {"short data reply", {{Kind::ShortReply, 3, 5}}, S::DataFailed, S::DataFailed},
        // What the real library returns for a read cut short by an unplug or an overflow.
        {"empty data reply", {{Kind::ShortReply, 3, 0}}, S::DataFailed, S::DataFailed},
        {"no header reply", {{Kind::NoReply, 1}}, S::HeaderFailed, S::HeaderFailed},
        {"no data reply", {{Kind::NoReply, 4}}, S::DataFailed, S::DataFailed},
        {"header echoes another block", {{Kind::WrongEcho, 1, 0, 3}}, S::HeaderFailed, S::HeaderFailed},
        {"header announces nothing", {{Kind::BadLength, 1, 0, 0}}, S::NotFound, S::NotFound},
        {"unplugged after the third request", {{Kind::Unplug, 3}}, S::DataFailed, S::DataFailed},
        // The last data reply (488 bytes asked for) comes 40 bytes longer. The drop-in hands over
        // the part that was asked for; the real library reports the overflow as an empty read,
        // which ends the transfer as a failed read.
        {"data reply longer than the read", {{Kind::LongReply, 7, 40}}, S::Ok, S::DataFailed},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes viaDropIn, viaUsbfs;
        TransferResult dropIn, usbfs;
        {
            testing::AttachedSplicer s;
            dropIn = RunOn(s.link, c, *s.splicer, viaDropIn);
        }
        {
            vsplicer::UsbfsBed bed;
            bed.AddBus();
            auto splicer = std::make_shared<vsplicer::Splicer>();
            bed.Plug(0, splicer);
            CLibUSB link{SystemUsb()};
            link.Init();
            ASSERT_NE(link.OpenDevice(link.FindDevice()), nullptr);
            usbfs = RunOn(link, c, *splicer, viaUsbfs);
            if (usbfs.status == TransferStatus::Ok) {
                EXPECT_EQ(viaUsbfs, splicer->HistoryFile());
            }
            link.CloseDevice();
        }
        EXPECT_EQ(dropIn.status, c.dropIn);
        EXPECT_EQ(usbfs.status, c.usbfs);
        if (c.dropIn == c.usbfs) {
            EXPECT_EQ(usbfs.received, dropIn.received);
            EXPECT_EQ(viaUsbfs, viaDropIn);
        }
    }
}

}  // namespace
}  // namespace tessaly

int main(int argc, char** argv) {
    if (!tessaly::testing::UseSystemLibusb(argv)) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
