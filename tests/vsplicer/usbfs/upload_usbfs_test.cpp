// The firmware upload worker over the system's libusb-0.1.so.4 against the virtual splicer
// behind emulated usbfs nodes: files arrive whole, and a splicer pulled out during the upload
// (its acknowledgement read then comes back empty, the next write fails with -19) ends the run
// as "not connected", never as a time-out after ten empty replies, and never hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <future>
#include <thread>
#include <vector>

#include "firmware/firmware_texts.h"
#include "firmware/firmware_upload.h"
#include "scratch_folder.h"
#include "upload_support.h"
#include "system_libusb.h"
#include "link/usb_api.h"
#include "vsplicer/usbfs_bed.h"

namespace tessaly {
namespace {

using testing::Bytes;
using testing::Pattern;
using testing::RecordingCanvas;
using testing::RecordingHost;
using testing::ScratchFolder;

// Returns the API of the library the link loads. A failed load prints the reason and aborts the
// whole program instead of failing one test, because the result is passed on as a reference and
// fixture members are built from it with no null to check.
const UsbApi& SystemUsb() {
    std::string error;
    const UsbApi* api = LoadUsbLibrary(&error);
    if (api == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return *api;
}

// Members are built in declaration order: the bed exists before the constructor plugs a splicer
// into bus 0, and canvas exists before picture is built from it. The destructor body closes the
// device while the bed is still alive, since members are destroyed only afterwards, in reverse
// order.
struct UploadUsbfs : ::testing::Test {
    vsplicer::UsbfsBed bed;
    std::shared_ptr<vsplicer::Splicer> splicer = std::make_shared<vsplicer::Splicer>();
    int id = -1;
    CLibUSB link{SystemUsb()};
    ScratchFolder dir;
    RecordingCanvas canvas;
    CUploadPicture picture{canvas};
    RecordingHost host;

    UploadUsbfs() {
        bed.AddBus();
        id = bed.Plug(0, splicer);
        link.Init();
        link.OpenDevice(link.FindDevice());
    }
    ~UploadUsbfs() override { link.CloseDevice(); }
};

TEST_F(UploadUsbfs, FilesArriveWhole) {
    ASSERT_TRUE(link.IsOpen());
    // The two files differ in size, 5000 bytes and 10 bytes, and the splicer must report them
    // complete and byte-equal, in the order they were given.
    const Bytes mlo = Pattern(5000), r8v1 = Pattern(10, 7);
    const UploadResult r = testing::RunUpload(link, {dir.Write("MLO", mlo), dir.Write("R8V1", r8v1)}, false, {picture, host});
    EXPECT_EQ(r.outcome, UploadOutcome::Complete);
    EXPECT_EQ(r.filesSent, 2);
    const auto files = splicer->ReceivedFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].complete);
    EXPECT_EQ(files[0].data, mlo);
    EXPECT_TRUE(files[1].complete);
    EXPECT_EQ(files[1].data, r8v1);
}

// Each round builds its own bed, splicer and link, so an unplug leaves the fixture's bed and link
// untouched and the second round starts on a plugged device.
TEST_F(UploadUsbfs, SplicerPulledOutEndsTheRunAsNotConnected) {
    ASSERT_TRUE(link.IsOpen());
    enum class How { AfterThirdPacket, WhileAnAcknowledgementIsAwaited };
    for (const How how : {How::AfterThirdPacket, How::WhileAnAcknowledgementIsAwaited}) {
        SCOPED_TRACE(how == How::AfterThirdPacket ? "after the third packet" : "during an acknowledgement read");
        vsplicer::UsbfsBed fresh;
        fresh.AddBus();
        auto s = std::make_shared<vsplicer::Splicer>();
        const int freshId = fresh.Plug(0, s);
        CLibUSB l{SystemUsb()};
        l.Init();
        ASSERT_NE(l.OpenDevice(l.FindDevice()), nullptr);
        // The first way arms an Unplug fault with count 3. The other holds the start
        // acknowledgement for 3 s, so the test can pull the splicer out while that read is still
        // pending.
        if (how == How::AfterThirdPacket) s->Arm({vsplicer::Fault::Kind::Unplug, 3, 0, 0});
        else s->SetStartAckDelay(std::chrono::seconds(3));  // the read waits: room to pull out
        RecordingHost h;
        RecordingCanvas cv;
        CUploadPicture pic{cv};
        const std::vector<std::string> paths = {dir.Write("MLO", Pattern(5000)), dir.Write("R8V1", Pattern(10))};
        // The upload runs on its own thread so this thread can unplug while the upload blocks in a
        // read; run.get() below then waits for it to end.
        std::future<UploadResult> run =
            std::async(std::launch::async, [&] { return testing::RunUpload(l, paths, false, {pic, h}); });
        if (how == How::WhileAnAcknowledgementIsAwaited) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // Waits until the bed reports a read pending on this device, giving up after 20 s so
            // that a broken build fails the checks below instead of waiting forever.
            while (fresh.PendingReads(freshId) == 0 && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_EQ(fresh.PendingReads(freshId), 1);
            fresh.Unplug(freshId);
        }
        const UploadResult r = run.get();
        // Either way the run must end as NotConnected, with exactly one host message and no file
        // counted as sent or received whole.
        EXPECT_EQ(r.outcome, UploadOutcome::NotConnected) << EndingText(r);
        EXPECT_EQ(h.Messages(), std::vector<std::string>{kTextNotConnected});
        EXPECT_EQ(r.filesSent, 0);
        for (const auto& f : s->ReceivedFiles()) EXPECT_FALSE(f.complete);
        // Closes the link before the round's bed and splicer go out of scope at the end of the
        // iteration.
        l.CloseDevice();
    }
}

}  // namespace
}  // namespace tessaly

int main(int argc, char** argv) {
    // The relaunch under the preload must come before gtest parses the arguments; a failure ends
    // the program with 1 before any test runs.
    if (!tessaly::testing::UseSystemLibusb(argv)) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
