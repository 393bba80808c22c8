// The virtual bus: list building and refreshing, plug and unplug, handles going dead, several
// buses and devices, configuration and claim failures, and the bookkeeping counters.
#include <cerrno>
#include <chrono>
#include <thread>

#include "wire.h"

namespace vsplicer::testing {
namespace {

// Both helpers read straight from the record's device descriptor, so they still work on a record
// that an unplug has dropped from the list.
uint16_t Vendor(const struct usb_device* d) { return d->descriptor.idVendor; }
uint16_t Product(const struct usb_device* d) { return d->descriptor.idProduct; }

// Follows the next links from the bus's head device; the vector keeps list order, so index 0 is
// the first device plugged on that bus that is still present.
std::vector<struct usb_device*> DevicesOf(const usb_bus* b) {
    std::vector<struct usb_device*> v;
    for (struct usb_device* d = b->devices; d; d = d->next) v.push_back(d);
    return v;
}
// Empty until usb_find_busses has published at least one bus, because usb_get_busses returns only
// published buses.
std::vector<usb_bus*> Buses() {
    std::vector<usb_bus*> v;
    for (usb_bus* b = vsplicer::usb_get_busses(); b; b = b->next) v.push_back(b);
    return v;
}

// Bus::Instance is one object shared by the whole process, so resetting it both before and after
// each test stops buses, devices, handles and counters from carrying over into the next test.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override { bus.Reset(); }
    void TearDown() override { bus.Reset(); }
    Bus& bus = Bus::Instance();
};

// AddBus changes only the bus's own state: nothing is listed until a search, the first
// usb_find_busses reports one change, and a repeat reports zero because nothing changed since.
TEST_F(BusTest, EmptyBusHasNoDevices) {
    bus.AddBus();
    EXPECT_EQ(vsplicer::usb_get_busses(), nullptr);  // nothing until the search
    EXPECT_EQ(vsplicer::usb_find_busses(), 1);
    EXPECT_EQ(vsplicer::usb_find_busses(), 0);
    EXPECT_EQ(vsplicer::usb_find_devices(), 0);
    ASSERT_EQ(Buses().size(), 1u);
    EXPECT_EQ(Buses()[0]->devices, nullptr);
}

TEST_F(BusTest, NoBusAtAll) {
    EXPECT_EQ(vsplicer::usb_find_busses(), 0);
    EXPECT_EQ(vsplicer::usb_find_devices(), 0);
    EXPECT_EQ(vsplicer::usb_get_busses(), nullptr);
}

// Plug takes a bus index, a splicer (which may be null), then vendor, product and configuration
// value. When these are left out, the device gets vendor 0x03EB, product 0x6124 and configuration
// 1. Bus 0 lists its devices in the order they were plugged: 0x6125 first, then the default
// device, even though a device on bus 1 was plugged before both.
TEST_F(BusTest, ListsFollowPlugOrderAcrossBuses) {
    bus.AddBus();
    bus.AddBus();
    bus.Plug(1, std::make_shared<Splicer>(), 0x03EB, 0x6124, 2);
    bus.Plug(0, nullptr, 0x03EB, 0x6125);
    bus.Plug(0, std::make_shared<Splicer>());
    vsplicer::usb_find_busses();
    // Three devices are new since the last search, so the search reports 3 changes.
    EXPECT_EQ(vsplicer::usb_find_devices(), 3);
    const auto buses = Buses();
    ASSERT_EQ(buses.size(), 2u);
    EXPECT_EQ(buses[1]->prev, buses[0]);
    const auto first = DevicesOf(buses[0]);
    const auto second = DevicesOf(buses[1]);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(Product(first[0]), 0x6125);
    EXPECT_EQ(Product(first[1]), 0x6124);
    EXPECT_EQ(Vendor(first[1]), 0x03EB);
    EXPECT_EQ(first[1]->prev, first[0]);
    EXPECT_EQ(first[1]->bus, buses[0]);
    EXPECT_EQ(second[0]->bus, buses[1]);
    ASSERT_NE(second[0]->config, nullptr);
    // The fifth Plug argument sets the configuration value, and the default device on bus 0 shows
    // the default of 1.
    EXPECT_EQ(second[0]->config[0].bConfigurationValue, 2);
    EXPECT_EQ(first[1]->config[0].bConfigurationValue, 1);
    // Descriptors a real program might look at are filled in too.
    const usb_interface_descriptor& alt = first[1]->config[0].interface[0].altsetting[0];
    // One OUT endpoint 0x02 and one IN endpoint 0x81; the transfers in the handle tests read from
    // 0x81.
    ASSERT_EQ(alt.bNumEndpoints, 2);
    EXPECT_EQ(alt.endpoint[0].bEndpointAddress, 0x02);
    EXPECT_EQ(alt.endpoint[1].bEndpointAddress, 0x81);
}

// Plug returns -1 for any index that names no bus: no bus at all, an index equal to the bus count,
// or a negative index.
TEST_F(BusTest, PlugOnMissingBusFails) {
    EXPECT_EQ(bus.Plug(0, std::make_shared<Splicer>()), -1);
    bus.AddBus();
    EXPECT_EQ(bus.Plug(1, std::make_shared<Splicer>()), -1);
    EXPECT_EQ(bus.Plug(-1, std::make_shared<Splicer>()), -1);
}

// Plug and Unplug leave the published list alone. usb_find_devices brings the list up to date and
// returns the number of additions plus removals.
TEST_F(BusTest, PlugsAndUnplugsShowAtTheNextDeviceSearch) {
    bus.AddBus();
    vsplicer::usb_find_busses();
    const int a = bus.Plug(0, std::make_shared<Splicer>());
    EXPECT_EQ(Buses()[0]->devices, nullptr);
    EXPECT_EQ(vsplicer::usb_find_devices(), 1);
    struct usb_device* record = Buses()[0]->devices;
    ASSERT_NE(record, nullptr);
    bus.Unplug(a);
    // After the unplug, the list still holds the old record until the next search.
    EXPECT_EQ(Buses()[0]->devices, record);
    const int b = bus.Plug(0, std::make_shared<Splicer>());
    // The count of 2 is one removal (a) plus one addition (b).
    EXPECT_EQ(vsplicer::usb_find_devices(), 2);  // one gone, one new
    const auto now = DevicesOf(Buses()[0]);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], record);
    // The removed record was unlinked, so the new head has no prev.
    EXPECT_EQ(now[0]->prev, nullptr);
    EXPECT_EQ(Product(record), 0x6124);  // the old record is kept, not freed
    EXPECT_EQ(vsplicer::usb_open(record), nullptr);
    bus.Unplug(b);
    // Unplugging an id that is already gone, or one that Plug never returned, is ignored.
    bus.Unplug(b);  // twice: harmless
    bus.Unplug(12345);
    // This 1 is b's removal; the following search has nothing to report.
    EXPECT_EQ(vsplicer::usb_find_devices(), 1);
    EXPECT_EQ(vsplicer::usb_find_devices(), 0);
}

// A device plugged and unplugged between two searches adds nothing and removes nothing, so it
// counts as zero changes.
TEST_F(BusTest, DeviceGoneBeforeAnySearchNeverShows) {
    bus.AddBus();
    vsplicer::usb_find_busses();
    bus.Unplug(bus.Plug(0, std::make_shared<Splicer>()));
    EXPECT_EQ(vsplicer::usb_find_devices(), 0);
    EXPECT_EQ(Buses()[0]->devices, nullptr);
}

// usb_find_devices looks only at buses that are already published. The device on the second bus is
// counted only after usb_find_busses has listed that bus.
TEST_F(BusTest, BusAddedAfterTheSearchIsNotListedUntilTheNext) {
    bus.AddBus();
    vsplicer::usb_find_busses();
    bus.AddBus();
    bus.Plug(1, std::make_shared<Splicer>());
    EXPECT_EQ(vsplicer::usb_find_devices(), 0);
    EXPECT_EQ(Buses().size(), 1u);
    EXPECT_EQ(vsplicer::usb_find_busses(), 1);
    EXPECT_EQ(vsplicer::usb_find_devices(), 1);
}

// The SplicerTest fixture comes with one open handle to deviceId, which is the first device on bus
// 0 and is backed by splicer; the counter test confirms that one handle.
class HandleTest : public SplicerTest {};

// Unplug makes every handle to the device fail with -ENODEV at once, even when a reply is still
// queued. Closing a dead handle still returns 0.
TEST_F(HandleTest, UnplugKillsHandlesAtOnce) {
    usb_dev_handle* second = vsplicer::usb_open(vsplicer::usb_get_busses()->devices);
    ASSERT_NE(second, nullptr);
    Write(handle, HeaderRequest(4));  // a reply waiting when the device goes
    Bus::Instance().Unplug(deviceId);
    int code = 0;
    Read(handle, 64, &code);
    EXPECT_EQ(code, -ENODEV);
    EXPECT_EQ(Write(second, HeaderRequest(4)), -ENODEV);
    EXPECT_EQ(vsplicer::usb_set_configuration(handle, 1), -ENODEV);
    EXPECT_EQ(vsplicer::usb_claim_interface(handle, 0), -ENODEV);
    EXPECT_EQ(vsplicer::usb_close(second), 0);
}

// Plugging the same Splicer object again makes a new device whose reply queue is empty, so the
// reply queued before the unplug is gone and the read times out.
TEST_F(HandleTest, ReplugStartsWithAnEmptyReplyQueue) {
    Write(handle, HeaderRequest(4));
    Bus::Instance().Unplug(deviceId);
    Bus::Instance().Plug(0, splicer);
    vsplicer::usb_find_devices();
    usb_dev_handle* again = vsplicer::usb_open(vsplicer::usb_get_busses()->devices);
    ASSERT_NE(again, nullptr);
    int code = 0;
    Read(again, 64, &code);
    EXPECT_EQ(code, -ETIMEDOUT);
    EXPECT_EQ(Exchange(HeaderRequest(4)).size(), 0u);  // the old handle stays dead
    vsplicer::usb_close(again);
}

// A device plugged with no splicer takes the whole 9-byte write but never answers. It is the
// second device on bus 0, and nothing reaches the fixture's splicer.
TEST_F(HandleTest, DeviceWithoutSplicerSwallowsWritesAndNeverAnswers) {
    Bus::Instance().Plug(0, nullptr, 0x03EB, 0x6125);
    vsplicer::usb_find_devices();
    usb_dev_handle* other = vsplicer::usb_open(vsplicer::usb_get_busses()->devices->next);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Write(other, HeaderRequest(4)), 9);
    int code = 0;
    Read(other, 64, &code);
    EXPECT_EQ(code, -ETIMEDOUT);
    EXPECT_TRUE(splicer->Requests().empty());
    vsplicer::usb_close(other);
}

// usb_open accepts only records taken from the published lists, so a zeroed local record and null
// are both refused.
TEST_F(HandleTest, OpenRejectsRecordsItNeverHandedOut) {
    struct usb_device foreign{};
    EXPECT_EQ(vsplicer::usb_open(&foreign), nullptr);
    EXPECT_EQ(vsplicer::usb_open(nullptr), nullptr);
    EXPECT_LT(vsplicer::usb_close(nullptr), 0);
}

// usb_set_configuration accepts only the device's own configuration value (1 here).
// FailConfiguration and FailClaim switch a forced failure on or off for one device. A failed claim
// is not counted, and interface indexes past 0 are rejected.
TEST_F(HandleTest, ConfigurationAndClaimFailures) {
    Bus& bus = Bus::Instance();
    EXPECT_LT(vsplicer::usb_set_configuration(handle, 2), 0);  // not this device's value
    EXPECT_EQ(vsplicer::usb_set_configuration(handle, 1), 0);
    bus.FailConfiguration(deviceId, true);
    EXPECT_LT(vsplicer::usb_set_configuration(handle, 1), 0);
    bus.FailConfiguration(deviceId, false);
    EXPECT_EQ(vsplicer::usb_set_configuration(handle, 1), 0);

    bus.FailClaim(deviceId, true);
    EXPECT_LT(vsplicer::usb_claim_interface(handle, 0), 0);
    EXPECT_EQ(bus.ClaimedInterfaces(), 0);
    bus.FailClaim(deviceId, false);
    EXPECT_LT(vsplicer::usb_claim_interface(handle, 1), 0);  // the device has interface 0 only
    EXPECT_EQ(vsplicer::usb_claim_interface(handle, 0), 0);
    EXPECT_EQ(bus.ClaimedInterfaces(), 1);
}

// OpenHandles counts open handles, and ClaimedInterfaces counts distinct claims per handle and
// interface. ReleaseCalls counts every release call, including one that fails. usb_close gives
// back the handle's claims without adding a release call.
TEST_F(HandleTest, CountersFollowOpenClaimReleaseClose) {
    Bus& bus = Bus::Instance();
    EXPECT_EQ(bus.OpenHandles(), 1);
    usb_dev_handle* second = vsplicer::usb_open(vsplicer::usb_get_busses()->devices);
    EXPECT_EQ(bus.OpenHandles(), 2);
    vsplicer::usb_claim_interface(handle, 0);
    vsplicer::usb_claim_interface(handle, 0);  // claiming again is not a second claim
    vsplicer::usb_claim_interface(second, 0);
    EXPECT_EQ(bus.ClaimedInterfaces(), 2);
    EXPECT_EQ(vsplicer::usb_release_interface(handle, 0), 0);
    EXPECT_LT(vsplicer::usb_release_interface(handle, 0), 0);  // not claimed any more
    EXPECT_EQ(bus.ReleaseCalls(), 2);
    EXPECT_EQ(bus.ClaimedInterfaces(), 1);
    vsplicer::usb_close(second);  // closing gives its claim back
    EXPECT_EQ(bus.ClaimedInterfaces(), 0);
    EXPECT_EQ(bus.OpenHandles(), 1);
    EXPECT_EQ(bus.ReleaseCalls(), 2);
}

// Even on a dead device, release returns an error but still drops the claim and still counts as a
// release call.
TEST_F(HandleTest, ReleaseAfterUnplugStillDropsTheClaim) {
    vsplicer::usb_claim_interface(handle, 0);
    Bus::Instance().Unplug(deviceId);
    EXPECT_LT(vsplicer::usb_release_interface(handle, 0), 0);
    EXPECT_EQ(Bus::Instance().ClaimedInterfaces(), 0);
    EXPECT_EQ(Bus::Instance().ReleaseCalls(), 1);
}

// Reset empties the lists, kills every handle and sets all counters to zero. Releasing or closing
// a handle opened before the reset then leaves the new counters untouched.
TEST_F(HandleTest, ResetKillsHandlesAndZeroesCounters) {
    vsplicer::usb_claim_interface(handle, 0);
    Bus::Instance().Reset();
    EXPECT_EQ(vsplicer::usb_get_busses(), nullptr);
    EXPECT_EQ(Write(handle, HeaderRequest(4)), -ENODEV);
    EXPECT_EQ(Bus::Instance().OpenHandles(), 0);
    EXPECT_EQ(Bus::Instance().ClaimedInterfaces(), 0);
    vsplicer::usb_release_interface(handle, 0);
    vsplicer::usb_close(handle);  // a handle from before the reset leaves the counters alone
    handle = nullptr;
    EXPECT_EQ(Bus::Instance().OpenHandles(), 0);
    EXPECT_EQ(Bus::Instance().ReleaseCalls(), 0);
}

// FailOpen makes usb_open fail with the given errno, and LastErrorText gives that error's standard
// message. Passing 0 turns the failure off, and the failed open leaves OpenHandles unchanged.
TEST_F(HandleTest, OpenFailureSetsErrnoAndIsUndone) {
    Bus& bus = Bus::Instance();
    bus.FailOpen(deviceId, EACCES);
    errno = 0;
    EXPECT_EQ(vsplicer::usb_open(vsplicer::usb_get_busses()->devices), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_STREQ(vsplicer::LastErrorText(), "Permission denied");
    EXPECT_EQ(bus.OpenHandles(), 1);  // only the fixture's
    bus.FailOpen(deviceId, 0);
    usb_dev_handle* again = vsplicer::usb_open(vsplicer::usb_get_busses()->devices);
    ASSERT_NE(again, nullptr);
    vsplicer::usb_close(again);
}

// With waiting reads on, a read that finds nothing queued blocks for its whole 60 ms timeout
// before returning -ETIMEDOUT.
TEST_F(HandleTest, WaitingReadsWaitOutTheirTimeOut) {
    splicer->SetWaitingReads(true);
    const auto start = std::chrono::steady_clock::now();
    int code = 0;
    Bytes b(64);
    code = vsplicer::usb_bulk_read(handle, 0x81, reinterpret_cast<char*>(b.data()), 64, 60);
    EXPECT_EQ(code, -ETIMEDOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    // A queued reply is still delivered at once.
    EXPECT_EQ(AnnouncedLength(Exchange(HeaderRequest(4))), 42);
}

// A timeout of 0 has no limit, so only the unplug from the other thread, about 20 ms later, can
// end the read. The thread is joined before the result is checked.
TEST_F(HandleTest, WaitingReadEndsWhenTheDeviceLeaves) {
    splicer->SetWaitingReads(true);
    std::thread unplugger([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Bus::Instance().Unplug(deviceId);
    });
    Bytes b(64);
    // No time-out: only the unplug can end it (before or during the wait, the answer is the same).
    const int code = vsplicer::usb_bulk_read(handle, 0x81, reinterpret_cast<char*>(b.data()), 64, 0);
    unplugger.join();
    EXPECT_EQ(code, -ENODEV);
}

// A scheduled splicer comes and goes with the clock; only searches and transfers show it.
TEST_F(BusTest, ScheduledSplicersFollowTheirWindows) {
    using ms = std::chrono::milliseconds;
    // Schedule takes a bus, a splicer, a list of windows given as {start, end} from the time of
    // the call, and an optional list of failures. An end of -1 keeps the device plugged at least
    // until the check, and the failure EACCES makes its opens fail.
    bus.AddBus();
    vsplicer::usb_find_busses();
    auto gone = std::make_shared<Splicer>();
    auto stays = std::make_shared<Splicer>();
    auto later = std::make_shared<Splicer>();
    bus.Schedule(0, gone, {{ms(0), ms(1)}});
    bus.Schedule(0, stays, {{ms(0), ms(-1)}}, {EACCES, 0, 0});
    bus.Schedule(0, later, {{ms(10'000'000), ms(-1)}});
    std::this_thread::sleep_for(ms(2));  // past the first window for certain
    // The only change is stays appearing. gone plugged and left between searches, which counts as
    // zero, and later's window starts far in the future.
    EXPECT_EQ(vsplicer::usb_find_devices(), 1);
    const auto devices = DevicesOf(Buses()[0]);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(Product(devices[0]), 0x6124);
    errno = 0;
    EXPECT_EQ(vsplicer::usb_open(devices[0]), nullptr);  // plugged with its failures
    EXPECT_EQ(errno, EACCES);
    // After Reset and a new bus, none of the three scheduled splicers comes back.
    bus.Reset();  // ends the schedules
    bus.AddBus();
    vsplicer::usb_find_busses();
    vsplicer::usb_find_devices();
    EXPECT_TRUE(DevicesOf(Buses()[0]).empty());
}

// A plain TEST, not a fixture, so it resets the shared bus itself. Opening null sets EINVAL, whose
// standard message is checked.
TEST(LastError, NamesTheFailure) {
    Bus::Instance().Reset();
    EXPECT_EQ(vsplicer::usb_open(nullptr), nullptr);
    EXPECT_STREQ(vsplicer::LastErrorText(), "Invalid argument");
}

}  // namespace
}  // namespace vsplicer::testing
