// TESSALY_VSPLICER: the option parser (table of cases), building the bus from a configuration,
// and re-reading the variable.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "platform/environment.h"
#include "wire.h"

namespace vsplicer::testing {
namespace {

using Kind = Fault::Kind;

// One row of the parse table: name becomes the test's suffix through the name generator at the end
// of the instantiation, text goes to ParseConfig, problems is the exact number of problem strings
// expected, and check makes the case's own assertions on the resulting Config.
struct ParseCase {
    const char* name;
    const char* text;
    size_t problems;
    std::function<void(const Config&)> check;
};

// googletest finds this PrintTo by argument lookup, so a failing case is shown by its option text
// in quotes rather than as the struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

// The problem count is checked first, and all problem strings are printed on a mismatch. The check
// still runs afterwards, because EXPECT does not stop the test, so a wrong count and wrong fields
// are both reported.
TEST_P(Parse, Case) {
    std::vector<std::string> problems;
    const Config c = ParseConfig(GetParam().text, &problems);
    EXPECT_EQ(problems.size(), GetParam().problems) << ::testing::PrintToString(problems);
    GetParam().check(c);
}

// A default-constructed Config. Comparing against its fields instead of literal numbers ties the
// cases to whatever the defaults are.
const Config kDefaults;

// The last lambda names each instance after its case, so a failure reads as
// Table/Parse.Case/LeadExample, for example.
INSTANTIATE_TEST_SUITE_P(
    Table, Parse,
    ::testing::Values(
        ParseCase{"Empty", "", 0, [](const Config& c) { EXPECT_FALSE(c.splicer); EXPECT_EQ(c.bus, 0); }},
        ParseCase{"None", "none", 0, [](const Config& c) { EXPECT_FALSE(c.splicer); }},
        ParseCase{"SplicerDefaults", "splicer", 0,
                  [](const Config& c) {
                      EXPECT_TRUE(c.splicer);
                      EXPECT_EQ(c.historyBytes, kDefaults.historyBytes);
                      // AB1234 is the serial a splicer starts with. BadOptionsSkipped and
                      // SplicerOptionsWithoutSplicerInOneGroup expect it too.
                      EXPECT_EQ(c.identity.serial, "AB1234");
                      EXPECT_TRUE(c.faults.empty());
                  }},
        ParseCase{"LeadExample", "splicer,history=5242880,latency_us=125,fault=badsum@3", 0,
                  [](const Config& c) {
                      // history is taken in bytes: 5242880 is 5 × 1024 × 1024.
                      EXPECT_EQ(c.historyBytes, 5242880u);
                      EXPECT_EQ(c.latency, std::chrono::microseconds(125));
                      ASSERT_EQ(c.faults.size(), 1u);
                      // The name badsum gives the kind BadChecksum, and the number after '@' is
                      // stored in at.
                      EXPECT_EQ(c.faults[0].kind, Kind::BadChecksum);
                      EXPECT_EQ(c.faults[0].at, 3);
                  }},
        ParseCase{"IdentityAndImageWithSpaces", " splicer , serial=XY-99 , model=0x0a , marker=0 , version=1234 , image=640x480 ", 0,
                  [](const Config& c) {
                      // Spaces around each option and around the whole text are dropped. model
                      // takes hex (0x0a is 10), marker=0 is accepted, and image=640x480 splits at
                      // the 'x' into width and height.
                      EXPECT_EQ(c.identity.serial, "XY-99");
                      EXPECT_EQ(c.identity.marker, 0);
                      EXPECT_EQ(c.identity.model, 0x0A);
                      EXPECT_EQ(c.identity.version, 1234u);
                      EXPECT_EQ(c.imageWidth, 640);
                      EXPECT_EQ(c.imageHeight, 480);
                  }},
        ParseCase{"NoHistoryOtherDeviceBus", "splicer,history=0,other_device,bus=2", 0,
                  [](const Config& c) {
                      // history=0 is a valid value here, and other_device is a flag that takes no
                      // value.
                      EXPECT_EQ(c.historyBytes, 0u);
                      EXPECT_TRUE(c.otherDevice);
                      EXPECT_EQ(c.bus, 2);
                  }},
        ParseCase{"EveryFaultKind", "splicer,fault=short@2:7,fault=long@4,fault=echo@1:5,fault=badlen@6:-3,"
                  "fault=noreply@9,fault=unplug@12,unplug_after=20",
                  0,
                  [](const Config& c) {
                      // There are seven faults: the six fault= options in the order written, then
                      // unplug_after=20, which adds a seventh Unplug fault at 20.
                      ASSERT_EQ(c.faults.size(), 7u);
                      EXPECT_EQ(c.faults[0].kind, Kind::ShortReply);
                      // For short and long replies the number after ':' is a length, and long
                      // without one gets 1. For echo and badlen (84, 85) it goes to value instead,
                      // and badlen accepts a negative number.
                      EXPECT_EQ(c.faults[0].length, 7);
                      EXPECT_EQ(c.faults[1].kind, Kind::LongReply);
                      EXPECT_EQ(c.faults[1].length, 1);  // default
                      EXPECT_EQ(c.faults[2].value, 5);
                      EXPECT_EQ(c.faults[3].value, -3);
                      EXPECT_EQ(c.faults[4].kind, Kind::NoReply);
                      EXPECT_EQ(c.faults[5].kind, Kind::Unplug);
                      EXPECT_EQ(c.faults[6].kind, Kind::Unplug);
                      EXPECT_EQ(c.faults[6].at, 20);
                  }},
        ParseCase{"FaultRange", "splicer,fault=badsum@2-11", 0,
                  [](const Config& c) {
                      // A range after '@' becomes one fault per number, both ends included: 2 to
                      // 11 gives 11 − 2 + 1 = 10 faults.
                      ASSERT_EQ(c.faults.size(), 10u);
                      EXPECT_EQ(c.faults.front().at, 2);
                      EXPECT_EQ(c.faults.back().at, 11);
                  }},
        // Bad options are reported one by one and skipped; the rest still counts.
        ParseCase{"BadOptionsSkipped", "splicer,colour=red,history=12x,serial=ABCDEFGHIJKLMNOPQRSTUVWXYZ,latency_us=125", 3,
                  [](const Config& c) {
                      // There are three problems: the unknown colour, history with a trailing x,
                      // and a 26-character serial. Each bad option leaves its field at the
                      // default, and latency_us after them still applies.
                      EXPECT_TRUE(c.splicer);
                      EXPECT_EQ(c.historyBytes, kDefaults.historyBytes);
                      EXPECT_EQ(c.identity.serial, "AB1234");
                      EXPECT_EQ(c.latency, std::chrono::microseconds(125));
                  }},
        ParseCase{"BadFaults", "splicer,fault=badsum,fault=bogus@1,fault=badsum@0,fault=short@1:-2,"
                  "fault=badsum@5-2,fault=echo@x",
                  6, [](const Config& c) { EXPECT_TRUE(c.faults.empty()); }},
        ParseCase{"BadValues", "splicer,model=256,version=-1,image=640,image=0x10x20,bus=99,unplug_after=0,image=65535x65535", 7,
                  [](const Config& c) {
                      // Each of the seven options is reported on its own and none takes effect:
                      // the model and the image width keep their defaults, bus stays 0, and
                      // unplug_after=0 adds no fault.
                      EXPECT_EQ(c.identity.model, kDefaults.identity.model);
                      EXPECT_EQ(c.imageWidth, kDefaults.imageWidth);
                      EXPECT_EQ(c.bus, 0);
                      EXPECT_TRUE(c.faults.empty());
                  }},
        ParseCase{"NamesAreCaseSensitive", "Splicer", 1, [](const Config& c) { EXPECT_FALSE(c.splicer); }},
        ParseCase{"SplicerOptionsWithoutSplicer", "history=100", 1, [](const Config& c) { EXPECT_FALSE(c.splicer); }},
        ParseCase{"NoneWithOtherDevice", "none,other_device", 0,
                  [](const Config& c) {
                      // none and other_device combine without a problem: no splicer, but the other
                      // device is there.
                      EXPECT_FALSE(c.splicer);
                      EXPECT_TRUE(c.otherDevice);
                  }},
        ParseCase{"PresenceWindows", "splicer,present_ms=0-3000,6000-,latency_us=5", 0,
                  [](const Config& c) {
                      using ms = std::chrono::milliseconds;
                      // present_ms takes a list that goes on past commas until the next option
                      // name. Here 0-3000 and 6000- are both windows, and the open end is stored
                      // as -1 ms. latency_us=5 ends the list and is still parsed.
                      EXPECT_EQ(c.present, (std::vector<PresenceWindow>{{ms(0), ms(3000)}, {ms(6000), ms(-1)}}));
                      EXPECT_EQ(c.latency, std::chrono::microseconds(5));
                  }},
        // Ranges of missing images go on past commas as presence windows do; a range beyond
        // 1-500, reversed or with no number is skipped alone.
        ParseCase{"MissingImages", "splicer,missing_images=3,17-19,500,latency_us=5,missing_images=12,0,501,missing_images=9-8", 3,
                  [](const Config& c) {
                      // 17-19 expands to 17, 18 and 19, and the second missing_images appends 12
                      // after 500. The three problems are 0 and 501 (outside 1-500) and the
                      // reversed 9-8, and the good numbers around them still count.
                      EXPECT_EQ(c.missingImages, (std::vector<uint32_t>{3, 17, 18, 19, 500, 12}));
                      EXPECT_EQ(c.latency, std::chrono::microseconds(5));
                  }},
        // An empty or reversed window, or a window with no start, would never mean what was meant.
        ParseCase{"BadPresenceWindows", "splicer,present_ms=3000-1000,present_ms=5-5,present_ms=-7,present_ms=1-,9-x", 4,
                  [](const Config& c) {
                      // The four problems are 3000-1000 (reversed), 5-5 (empty), -7 (no start) and
                      // 9-x. Only 1- survives, with a start of 1 ms.
                      ASSERT_EQ(c.present.size(), 1u);
                      EXPECT_EQ(c.present[0].from, std::chrono::milliseconds(1));
                  }},
        ParseCase{"OpenFailuresAndWaitingReads", "splicer,fail_open,fail_claim=EACCES,fail_configuration=5,wait_reads", 0,
                  [](const Config& c) {
                      // A bare fail_open gives EACCES. fail_claim takes an errno name and
                      // fail_configuration takes a plain number.
                      EXPECT_EQ(c.failures.open, EACCES);
                      EXPECT_EQ(c.failures.claim, EACCES);
                      EXPECT_EQ(c.failures.configuration, 5);
                      EXPECT_TRUE(c.waitingReads);
                  }},
        ParseCase{"OpenFailureDefaults", "splicer,fail_configuration,fail_claim", 0,
                  [](const Config& c) {
                      // Failures that are not named stay 0. A bare fail_configuration or
                      // fail_claim takes EBUSY, unlike a bare fail_open.
                      EXPECT_EQ(c.failures.open, 0);
                      EXPECT_EQ(c.failures.configuration, EBUSY);
                      EXPECT_EQ(c.failures.claim, EBUSY);
                      EXPECT_FALSE(c.waitingReads);
                  }},
        ParseCase{"BadErrno", "splicer,fail_open=EWHAT,fail_claim=0", 2,
                  [](const Config& c) {
                      // EWHAT is no known errno name and 0 is refused. Both count as problems and
                      // leave the field at 0.
                      EXPECT_EQ(c.failures.open, 0);
                      EXPECT_EQ(c.failures.claim, 0);
                  }},
        ParseCase{"EmptyOptions", "splicer,,history=8,", 0,
                  [](const Config& c) { EXPECT_EQ(c.historyBytes, 8u); }},
        // The file name is the rest of the text, commas and all, and a replay is a splicer.
        ParseCase{"ReplayTakesTheRest", "latency_us=5, replay=traces/a,b.pcap", 0,
                  [](const Config& c) {
                      // replay= makes a splicer even without the word splicer, and the leading
                      // space after the comma is dropped before it.
                      EXPECT_TRUE(c.splicer);
                      EXPECT_EQ(c.replayFile, "traces/a,b.pcap");
                  }},
        ParseCase{"RestartAfterUpload", "splicer,version=210,restart_after_upload=1500,restart_files=2,restart_version=0x102,"
                  "restart_serial=NEW9,restart_model=7", 0,
                  [](const Config& c) {
                      // restart_after_upload is in milliseconds, and restart_version takes hex:
                      // 0x102 is 258.
                      EXPECT_EQ(c.restart.after, std::chrono::milliseconds(1500));
                      EXPECT_EQ(c.restart.files, 2);
                      EXPECT_EQ(c.restart.version, 258u);
                      EXPECT_EQ(c.restart.serial, "NEW9");
                      EXPECT_EQ(c.restart.model, 7);
                      EXPECT_EQ(c.identity.version, 210u);  // the identity before the restart stays
                  }},
        // Unset, a restart changes nothing but the device number; a bad value arms nothing.
        ParseCase{"RestartDefaultsAndBadValues", "splicer,restart_after_upload=-5,restart_files=0,restart_version=x,"
                  "restart_serial=ABCDEFGHIJKLMNOPQRSTUVWXYZ,restart_model=256", 5,
                  [](const Config& c) {
                      // A refused restart_after_upload leaves after negative, the unset state.
                      // files stays 1, and version, serial and model stay empty optionals, so a
                      // restart would change none of them.
                      EXPECT_LT(c.restart.after.count(), 0);
                      EXPECT_EQ(c.restart.files, 1);
                      EXPECT_FALSE(c.restart.version || c.restart.serial || c.restart.model);
                  }},
        ParseCase{"ReplayWithoutFile", "replay=", 1, [](const Config& c) { EXPECT_TRUE(c.replayFile.empty()); }},
        // Several splicers: one group each after ';', each with options of its own; bus-wide
        // options count wherever they stand.
        ParseCase{"GroupsAreSplicersOfTheirOwn", "splicer,serial=A,history=0;splicer,serial=B,port=1-3.2,fail_open; bus=1,report_requests",
                  0,
                  [](const Config& c) {
                      // Splicers() gives one SplicerConfig per ';' group. The first group keeps
                      // the top-level fields, and each group's own options stay with it.
                      const std::vector<SplicerConfig> all = c.Splicers();
                      ASSERT_EQ(all.size(), 2u);
                      EXPECT_EQ(all[0].identity.serial, "A");
                      EXPECT_EQ(all[0].historyBytes, 0u);
                      EXPECT_EQ(all[0].failures.open, 0);
                      // bus=1 makes two buses and puts splicers without a port on the second,
                      // which is bus 2 in port paths, so its first free port is 2-1.
                      EXPECT_EQ(all[0].port, "2-1");  // bus=1 from the last group: the last bus
                      EXPECT_EQ(all[1].identity.serial, "B");
                      EXPECT_EQ(all[1].historyBytes, kDefaults.historyBytes);
                      EXPECT_EQ(all[1].failures.open, EACCES);
                      EXPECT_EQ(all[1].port, "1-3.2");
                      EXPECT_EQ(c.bus, 1);
                      EXPECT_TRUE(c.reportRequests);
                      EXPECT_EQ(c.BusCount(), 2);
                  }},
        // Ports left open take the lowest free ones of the root hub, never one that is named
        // or the hub a named one sits behind; other_device holds the first.
        ParseCase{"OpenPortsAvoidNamedOnesAndTheirHubs", "other_device,splicer;splicer,port=1-3;splicer,port=1-4.1;splicer;splicer", 0,
                  [](const Config& c) {
                      // Gathers each splicer's assigned port in group order.
                      std::vector<std::string> ports;
                      for (const SplicerConfig& s : c.Splicers()) ports.push_back(s.port);
                      // other_device takes 1-1 and the first splicer the next free 1-2. 1-3 and
                      // 1-4.1 are named, and 1-4 is the hub in front of 1-4.1, so the last two go
                      // to 1-5 and 1-6.
                      EXPECT_EQ(ports, (std::vector<std::string>{"1-2", "1-3", "1-4.1", "1-5", "1-6"}));
                      EXPECT_EQ(c.OtherDevicePort(), "1-1");
                  }},
        ParseCase{"PortOnAnotherBus", "splicer,port=3-1", 0, [](const Config& c) { EXPECT_EQ(c.BusCount(), 3); }},
        ParseCase{"BadPorts", "splicer,port=1-0,port=0-1,port=17-1,port=1-,port=1-2..3,port=01-2,port=1-1.1.1.1.1.1.1.1,port=1-256", 8,
                  [](const Config& c) { EXPECT_EQ(c.Splicers().at(0).port, "1-1"); }},
        // Each group is told apart: the second's options without 'splicer' put nothing there.
        ParseCase{"SplicerOptionsWithoutSplicerInOneGroup", "splicer;serial=B", 1,
                  [](const Config& c) {
                      // The second group has no splicer, so serial=B is one problem and adds no
                      // second splicer.
                      ASSERT_EQ(c.Splicers().size(), 1u);
                      EXPECT_EQ(c.Splicers()[0].identity.serial, "AB1234");
                  }},
        ParseCase{"ReplayInALaterGroupTakesTheRest", "splicer;latency_us=5, replay=traces/a;b.pcap", 0,
                  [](const Config& c) {
                      // A replay in a later group swallows the ';' inside its file name, so no
                      // third group starts. That group's splicer lands in more with the latency
                      // written before the replay, and the first splicer's replayFile stays empty.
                      ASSERT_EQ(c.more.size(), 1u);
                      EXPECT_EQ(c.more[0].replayFile, "traces/a;b.pcap");
                      EXPECT_EQ(c.more[0].latency, std::chrono::microseconds(5));
                      EXPECT_TRUE(c.replayFile.empty());
                  }}),
    [](const auto& param) { return std::string(param.param.name); });

// The problem text quotes the offending option as written. A null problems pointer must also be
// accepted without a crash.
TEST(ParseProblems, NameTheBadOption) {
    std::vector<std::string> problems;
    ParseConfig("splicer,history=lots", &problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("history=lots"), std::string::npos) << problems[0];
    ParseConfig("splicer,history=lots", nullptr);  // problems may be left unwanted
}

class Apply : public ::testing::Test {
protected:
    // Clears the variable and resets the process-wide Bus singleton, so no test's devices, handles
    // or variable carry into the next.
    void TearDown() override {
        tessaly::platform::UnsetEnvironment("TESSALY_VSPLICER");
        Bus::Instance().Reset();
    }
    // Rescans buses and devices before walking the list from usb_get_busses, so the result
    // reflects the configuration applied last.
    static std::vector<usb_bus*> Listed() {
        vsplicer::usb_find_busses();
        vsplicer::usb_find_devices();
        std::vector<usb_bus*> v;
        for (usb_bus* b = vsplicer::usb_get_busses(); b; b = b->next) v.push_back(b);
        return v;
    }
};

// Even none leaves one bus, with an empty device list.
TEST_F(Apply, NoneGivesOneEmptyBus) {
    ApplyConfig(ParseConfig("none", nullptr));
    const auto buses = Listed();
    ASSERT_EQ(buses.size(), 1u);
    EXPECT_EQ(buses[0]->devices, nullptr);
}

// bus=1 gives two buses with the first left empty. On the last bus the other device comes before
// the splicer: product 0x6125 is the other device and 0x6124 the splicer.
TEST_F(Apply, SplicerBehindOtherDeviceOnTheLastBus) {
    ApplyConfig(ParseConfig("splicer,other_device,bus=1,serial=Q7,history=0,fault=badlen@1:77", nullptr));
    const auto buses = Listed();
    ASSERT_EQ(buses.size(), 2u);
    EXPECT_EQ(buses[0]->devices, nullptr);
    struct usb_device* other = buses[1]->devices;
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->next, nullptr);
    const uint16_t otherProduct = other->descriptor.idProduct;
    const uint16_t splicerProduct = other->next->descriptor.idProduct;
    EXPECT_EQ(otherProduct, 0x6125);
    EXPECT_EQ(splicerProduct, 0x6124);

    usb_dev_handle* h = vsplicer::usb_open(other->next);
    ASSERT_NE(h, nullptr);
    // The fault armed at 1 alters only the first history header, announcing 77. The same request
    // again gets the real answer, 0, because history=0 builds no file.
    Write(h, HeaderRequest(1));
    EXPECT_EQ(AnnouncedLength(Read(h)), 77);  // the armed fault
    Write(h, HeaderRequest(1));
    EXPECT_EQ(AnnouncedLength(Read(h)), 0);  // history=0: no export file
    // Selector 4 is the identity, announced as 42 bytes. In the data reply the serial starts at
    // byte 9, after the 7 header bytes, the 0xE8 byte and the model.
    Write(h, HeaderRequest(4));
    EXPECT_EQ(AnnouncedLength(Read(h)), 42);
    Write(h, DataRequest(1, 0, 42));
    const Bytes id = Read(h);
    EXPECT_EQ(std::string(id.begin() + 9, id.begin() + 11), "Q7");
    vsplicer::usb_close(h);
}

// Each splicer sits at its port, and answers with its own identity; a kept sysfs tree holds
// each plugged device's bus and device number under its port path, and loses it at its unplug.
TEST_F(Apply, SeveralSplicersEachAtItsPort) {
    const std::filesystem::path sysfs =
        std::filesystem::temp_directory_path() / ("vsplicer-sysfs-test-" + std::to_string(std::random_device{}()));
    Bus::Instance().MirrorSysfs(sysfs.string());
    // A stays at the default first port 1-1, B's port forces a second bus, and C is present only
    // from 0 to 1 ms.
    ApplyConfig(ParseConfig("splicer,serial=A;splicer,serial=B,port=2-1.3;splicer,serial=C,present_ms=0-1", nullptr));
    // Waits 5 ms so C's window is over before the bus is listed.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // C's window is over
    const auto buses = Listed();
    ASSERT_EQ(buses.size(), 2u);
    struct Expected {
        struct usb_device* device;
        const char* serial;
        const char* port;
    };
    const Expected expected[] = {{buses[0]->devices, "A", "1-1"}, {buses[1]->devices, "B", "2-1.3"}};
    for (const Expected& e : expected) {
        ASSERT_NE(e.device, nullptr) << e.serial;
        usb_dev_handle* h = vsplicer::usb_open(e.device);
        ASSERT_NE(h, nullptr);
        Write(h, HeaderRequest(4));
        Read(h);
        Write(h, DataRequest(1, 0, 42));
        const Bytes id = Read(h);
        // Reads the serial as a C string from byte 9, which relies on the NUL padding after a
        // serial shorter than 24 bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&id[9])), e.serial);
        vsplicer::usb_close(h);
        const std::filesystem::path folder = sysfs / "bus" / "usb" / "devices" / e.port;
        int bus = 0, devnum = 0;
        // If the file is missing the stream fails and the value stays 0, so the checks below fail
        // instead of passing by chance.
        std::ifstream(folder / "busnum") >> bus;
        std::ifstream(folder / "devnum") >> devnum;
        EXPECT_EQ(bus, std::stoi(e.device->bus->dirname)) << e.port;
        EXPECT_EQ(devnum, e.device->devnum) << e.port;
    }
    // C was on the first bus behind A. It is gone from the list, and its folder 1-2 is gone too.
    EXPECT_EQ(buses[0]->devices->next, nullptr);  // C has left
    EXPECT_FALSE(std::filesystem::exists(sysfs / "bus" / "usb" / "devices" / "1-2"));
    Bus::Instance().Reset();
    // Reset unplugs the rest, and A's folder goes with it.
    EXPECT_FALSE(std::filesystem::exists(sysfs / "bus" / "usb" / "devices" / "1-1"));
    // An empty path turns mirroring off before the folder is deleted.
    Bus::Instance().MirrorSysfs({});
    std::filesystem::remove_all(sysfs);
}

TEST_F(Apply, EnvironmentIsReadAgainOnlyWhenItChanged) {
    tessaly::platform::SetEnvironment("TESSALY_VSPLICER", "splicer");
    ConfigureFromEnvironment();
    const auto buses = Listed();
    ASSERT_EQ(buses.size(), 1u);
    usb_dev_handle* h = vsplicer::usb_open(buses[0]->devices);
    ASSERT_NE(h, nullptr);
    // The variable has not changed, so nothing is rebuilt and the open handle still writes all 9
    // bytes.
    ConfigureFromEnvironment();  // unchanged: the handle survives
    EXPECT_EQ(Write(h, HeaderRequest(4)), 9);
    tessaly::platform::SetEnvironment("TESSALY_VSPLICER", "none");
    // A new value rebuilds the bus: the splicer is unplugged, so writes on the old handle fail and
    // the list comes back empty.
    ConfigureFromEnvironment();
    EXPECT_LT(Write(h, HeaderRequest(4)), 0);
    EXPECT_EQ(Listed()[0]->devices, nullptr);
    tessaly::platform::UnsetEnvironment("TESSALY_VSPLICER");
    ConfigureFromEnvironment();  // unset is the same as "none"
    // An unset variable still leaves one empty bus, just as none does.
    EXPECT_EQ(Listed().size(), 1u);
    vsplicer::usb_close(h);
}

}  // namespace
}  // namespace vsplicer::testing
