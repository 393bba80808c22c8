// Several splicers on the virtual bus: every one found with its bus, device number and port
// path, and the poll of the one a serial number or a port path chooses.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "link/connection.h"
#include "platform/environment.h"
#include "platform/usb_port.h"
#include "scratch_folder.h"
#include "virtual_usb.h"

namespace tessaly {
namespace {

using testing::VirtualUsb;
using vsplicer::Bus;
using vsplicer::Splicer;

std::shared_ptr<Splicer> Named(const std::string& serial) {
    auto s = std::make_shared<Splicer>();
    vsplicer::Identity id;
    id.serial = serial;
    s->SetIdentity(id);
    return s;
}

// Splicers A at 1-1, B at 1-3.2 and C at 2-4 (the second bus), a silent other device between A
// and B; the bus keeps a sysfs tree that the port lookup reads.
class SeveralSplicers : public ::testing::Test {
protected:
    void SetUp() override {
        Bus& bus = Bus::Instance();
        bus.Reset();
        bus.MirrorSysfs(m_sysfs.Utf8());
        platform::SetEnvironment(platform::kSysfsRootVariable, m_sysfs.Utf8());
        bus.AddBus();
        bus.AddBus();
        ids.push_back(bus.Plug(0, a, 0x03EB, 0x6124, 1, "1-1"));
        bus.Plug(0, nullptr, 0x03EB, 0x6125, 1, "1-2");
        ids.push_back(bus.Plug(0, b, 0x03EB, 0x6124, 1, "1-3.2"));
        ids.push_back(bus.Plug(1, c3, 0x03EB, 0x6124, 1, "2-4"));
        link.Init();
    }
    void TearDown() override {
        link.CloseDevice();
        Bus::Instance().Reset();
        Bus::Instance().MirrorSysfs({});
        platform::UnsetEnvironment(platform::kSysfsRootVariable);
    }

    testing::ScratchFolder m_sysfs{"tessaly-sysfs"};
    std::shared_ptr<Splicer> a = Named("A"), b = Named("B"), c3 = Named("C");
    std::vector<int> ids;
    CLibUSB link{VirtualUsb()};
};

TEST_F(SeveralSplicers, EveryOneIsFoundWithWhereItSits) {
    const std::vector<FoundSplicer> found = link.FindSplicers(true);
    ASSERT_EQ(found.size(), 3u);
    struct Place {
        int bus, address;
        std::string port;
    };
    const Place expected[] = {{1, 1, "1-1"}, {1, 3, "1-3.2"}, {2, 1, "2-4"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(found[i].bus, expected[i].bus) << i;
        EXPECT_EQ(found[i].address, expected[i].address) << i;
        // Windows tells no port paths.
        EXPECT_EQ(found[i].port, platform::UsbPortPathsKnown() ? expected[i].port : "") << i;
    }
    // Without ports asked for, none is looked up.
    EXPECT_EQ(link.FindSplicers().at(0).port, "");
    EXPECT_TRUE(a->Requests().empty());
}

TEST_F(SeveralSplicers, ListingOrderFollowsPortNumbersNotText) {
    FoundSplicer p1{nullptr, 1, 9, "1-2"}, p2{nullptr, 1, 3, "1-10"}, p3{nullptr, 1, 4, "1-2.1"}, p4{nullptr, 2, 1, "2-1"};
    EXPECT_TRUE(ListedBefore(p1, p2));
    EXPECT_TRUE(ListedBefore(p1, p3));
    EXPECT_TRUE(ListedBefore(p3, p2));
    EXPECT_TRUE(ListedBefore(p2, p4));
    EXPECT_FALSE(ListedBefore(p2, p1));
}

struct ChoiceCase {
    const char* name;
    SplicerChoice choice;
    PollResult result;
    const char* serial;  // of the splicer left open; "" when none is
    const char* asked;   // the splicers sent anything, in bus order
};

// Only the chosen splicer is kept open; one that is not there leaves the link closed.
TEST_F(SeveralSplicers, PollOpensTheChosenOneOnly) {
    const ChoiceCase cases[] = {
        {"no choice: the first", {}, PollResult::Identified, "A", "A"},
        // A serial number is learnt by asking: those before the one are asked, and closed.
        {"serial", {.serial = "B", .port = {}}, PollResult::Identified, "B", "AB"},
        {"port", {.serial = {}, .port = "2-4"}, PollResult::Identified, "C", "C"},
        {"both", {.serial = "B", .port = "1-3.2"}, PollResult::Identified, "B", "B"},
        {"both, not one splicer", {.serial = "B", .port = "1-1"}, PollResult::NotFound, "", "A"},
        {"absent serial", {.serial = "Z", .port = {}}, PollResult::NotFound, "", "ABC"},
        {"absent port", {.serial = {}, .port = "1-2"}, PollResult::NotFound, "", ""},  // the other device's
        {"a hub's port", {.serial = {}, .port = "1-3"}, PollResult::NotFound, "", ""},
    };
    for (const ChoiceCase& c : cases) {
        if (!c.choice.port.empty() && !platform::UsbPortPathsKnown()) continue;  // Windows: no port paths
        for (const auto& s : {a, b, c3}) s->ClearRequests();
        DeviceIdentity identity;
        EXPECT_EQ(PollConnection(link, identity, nullptr, nullptr, c.choice), c.result) << c.name;
        EXPECT_EQ(identity.Identified() ? identity.Serial() : "", c.serial) << c.name;
        EXPECT_EQ(Bus::Instance().OpenHandles(), *c.serial ? 1 : 0) << c.name;
        // Polled again: the chosen one stays, nothing else is opened.
        EXPECT_EQ(PollConnection(link, identity, nullptr, nullptr, c.choice),
                  *c.serial ? PollResult::StillOpen : PollResult::NotFound)
            << c.name;
        std::string asked;
        for (const auto& s : {a, b, c3})
            if (!s->Requests().empty()) asked += s->GetIdentity().serial;
        EXPECT_EQ(asked, c.asked) << c.name;
        link.CloseDevice();
    }
}

TEST_F(SeveralSplicers, SerialIsFoundPastASplicerThatCannotBeOpened) {
    Bus::Instance().FailOpen(ids[0], EACCES);
    DeviceIdentity identity;
    OpenError error;
    EXPECT_EQ(PollConnection(link, identity, nullptr, &error, {.serial = "C", .port = {}}), PollResult::Identified);
    EXPECT_EQ(identity.Serial(), "C");
    // Absent, with one that could not be opened: that one may be it, and the reason is kept.
    link.CloseDevice();
    error = {};
    EXPECT_EQ(PollConnection(link, identity, nullptr, &error, {.serial = "Z", .port = {}}), PollResult::NotFound);
    EXPECT_EQ(error.step, OpenError::Step::Open);
    EXPECT_EQ(error.error, EACCES);
    EXPECT_EQ(Bus::Instance().OpenHandles(), 0);
}

// A splicer unplugged and plugged into another port keeps its serial number: a choice by
// serial follows it, a choice by port stays with the port.
TEST_F(SeveralSplicers, AMovedSplicerIsFollowedBySerialNotByPort) {
    struct MoveCase {
        const char* name;
        SplicerChoice choice;
        PollResult afterMove;
    };
    const MoveCase cases[] = {
        {"serial", {.serial = "A", .port = {}}, PollResult::Identified},
        {"port", {.serial = {}, .port = "1-1"}, PollResult::NotFound},
    };
    for (const MoveCase& c : cases) {
        if (!c.choice.port.empty() && !platform::UsbPortPathsKnown()) continue;  // Windows: no port paths
        Bus& bus = Bus::Instance();
        DeviceIdentity identity;
        ASSERT_EQ(PollConnection(link, identity, nullptr, nullptr, c.choice), PollResult::Identified) << c.name;
        bus.Unplug(ids[0]);
        ids[0] = bus.Plug(1, a, 0x03EB, 0x6124, 1, "2-7");
        EXPECT_EQ(PollConnection(link, identity, nullptr, nullptr, c.choice), PollResult::Lost) << c.name;
        EXPECT_EQ(PollConnection(link, identity, nullptr, nullptr, c.choice), c.afterMove) << c.name;
        EXPECT_EQ(link.IsOpen(), c.afterMove == PollResult::Identified) << c.name;
        link.CloseDevice();
        // Back where it was, for the next case.
        bus.Unplug(ids[0]);
        ids[0] = bus.Plug(0, a, 0x03EB, 0x6124, 1, "1-1");
    }
}

}  // namespace
}  // namespace tessaly
