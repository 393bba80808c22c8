// Users of one link on several threads, as in the program: a monitor that identifies, closes
// and reopens the link, and a window thread downloading the history. Exchanges must never
// interleave (the data would come out scrambled) and a closed handle must never be used.
// The first tests force the dangerous interleaving at a chosen point; the last one lets the
// threads run freely (ASan sees a freed handle; TSan sees a race).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "case_name.h"
#include "link/device_identity.h"
#include "link/read_transfer.h"
#include "virtual_usb.h"

namespace tessaly {
namespace {

using testing::AttachedSplicer;

// Joins a thread however the test ends, so that a failed assertion reports instead of ending
// the process in std::terminate.
class JoiningThread {
public:
    template <typename Fn>
    explicit JoiningThread(Fn fn) : m_thread(std::move(fn)) {}
    ~JoiningThread() { Join(); }
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
};

// While the transfer is inside an exchange (its request written, its reply not yet read), or
// between two of its exchanges, a competing call is started on another thread and given time
// to run. With the transfer held under the link's lock, the competitor cannot get in before
// the transfer is over.
class Intruder final : public TransferObserver {
public:
    enum class At { Header, FirstData, BetweenData };
    Intruder(At at, std::function<void()> competitor) : m_at(at), m_competitor(std::move(competitor)) {}
    ~Intruder() override { m_thread.reset(); }

    void HeaderSent() override {
        if (m_at == At::Header) Intrude();
    }
    void DataRequestSent() override {
        if (m_at == At::FirstData && !m_thread) Intrude();
    }
    void DataAccepted(uint32_t, int32_t) override {
        if (m_at == At::BetweenData && !m_thread) Intrude();
    }
    bool RanInside() const { return m_ranInside; }
    bool Intruded() const { return m_thread != nullptr; }
    void Join() {
        if (m_thread) m_thread->Join();
    }

private:
    void Intrude() {
        m_thread = std::make_unique<JoiningThread>([this] {
            m_competitor();
            std::lock_guard lock(m_mutex);
            m_done = true;
            m_cv.notify_all();
        });
        // Long enough for an unhindered competitor to finish many times over.
        std::unique_lock lock(m_mutex);
        m_ranInside = m_cv.wait_for(lock, std::chrono::milliseconds(300), [&] { return m_done; });
    }

    At m_at;
    std::function<void()> m_competitor;
    std::unique_ptr<JoiningThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    bool m_ranInside = false;
};

struct LockCase {
    const char* what;
    Intruder::At at;
    bool closes;  // the competitor closes the link instead of running an exchange
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.what; }

class ExchangeLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(ExchangeLock, CompetitorWaitsForTheTransferInProgress) {
    const LockCase& c = GetParam();
    AttachedSplicer s;
    s.splicer->SetHistorySize(800);  // two data exchanges
    const std::vector<uint8_t> expected = s.splicer->HistoryFile();
    DeviceIdentity identity;
    bool identified = false;
    Intruder intruder(c.at, [&] {
        if (c.closes) s.link.CloseDevice();
        else identified = QueryDeviceInfo(s.link, identity);
    });
    std::vector<uint8_t> data(expected.size());
    const TransferResult r = RunReadTransfer(s.link, kHistoryRead, 0, data, &intruder);
    intruder.Join();

    ASSERT_TRUE(intruder.Intruded());
    EXPECT_FALSE(intruder.RanInside()) << "the competing call ran inside the transfer";
    EXPECT_EQ(r.status, TransferStatus::Ok);
    EXPECT_EQ(data, expected);
    if (c.closes) {
        EXPECT_FALSE(s.link.IsOpen());
        EXPECT_EQ(vsplicer::Bus::Instance().OpenHandles(), 0);
    } else {
        EXPECT_TRUE(identified);
        EXPECT_TRUE(identity.Identified());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Interleaving, ExchangeLock,
    ::testing::Values(LockCase{"query during the header exchange", Intruder::At::Header, false},
                      LockCase{"query during a data exchange", Intruder::At::FirstData, false},
                      LockCase{"query between data exchanges", Intruder::At::BetweenData, false},
                      LockCase{"close during the header exchange", Intruder::At::Header, true},
                      LockCase{"close during a data exchange", Intruder::At::FirstData, true},
                      LockCase{"close between data exchanges", Intruder::At::BetweenData, true}),
    [](const auto& c) { return testing::CaseName(c.param.what); });

TEST(LinkConcurrency, TransfersSurviveCloseAndReopenFromAnotherThread) {
    AttachedSplicer s;
    s.splicer->SetHistorySize(40 * 1024);
    const std::vector<uint8_t> expected = s.splicer->HistoryFile();

    std::atomic<bool> stop{false};
    std::atomic<int> reopenCycles{0};
    std::atomic<int> identified{0};
    int complete = 0, failed = 0;
    {
        JoiningThread monitor([&] {
            DeviceIdentity identity;
            while (!stop.load()) {
                if (QueryDeviceInfo(s.link, identity) && identity.Identified()) identified.fetch_add(1);
                s.link.CloseDevice();
                s.link.OpenDevice(s.link.FindDevice());
                reopenCycles.fetch_add(1);
                std::this_thread::yield();
            }
        });
        // Stops the monitor however this block is left.
        struct StopOnExit {
            std::atomic<bool>& stop;
            ~StopOnExit() { stop.store(true); }
        } stopOnExit{stop};

        std::vector<uint8_t> buffer(expected.size());
        // Until both sides have had their turns many times; bounded so a fault cannot hang the test.
        for (int i = 0; (reopenCycles.load() < 50 || complete < 20) && i < 200000; ++i) {
            std::fill(buffer.begin(), buffer.end(), 0);
            const TransferResult r = RunReadTransfer(s.link, kHistoryRead, 0, buffer);
            if (r.status == TransferStatus::Ok) {
                ++complete;
                ASSERT_EQ(r.received, expected.size());
                ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), expected.begin())) << "run " << i;
            } else {
                ++failed;
            }
        }
    }

    EXPECT_GT(reopenCycles.load(), 0);
    EXPECT_GT(identified.load(), 0);
    EXPECT_GT(complete, 0);
    // Whatever the interleaving, the link ends with exactly its own handle open.
    EXPECT_EQ(vsplicer::Bus::Instance().OpenHandles(), s.link.IsOpen() ? 1 : 0);
    RecordProperty("complete", complete);
    RecordProperty("failed", failed);
}

}  // namespace
}  // namespace tessaly
