// Input latency of the window thread while a page runs a job: another thread posts a stamped
// event every 2 ms, the window thread notes how long each waited until it was handled.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tessaly::bench {

using Steady = std::chrono::steady_clock;

inline const QEvent::Type kStampType = static_cast<QEvent::Type>(QEvent::registerEventType());

struct StampEvent final : QEvent {
    explicit StampEvent(Steady::time_point when) : QEvent(kStampType), at(when) {}
    Steady::time_point at;
};

class LatencyProbe final : public QObject {
public:
    std::vector<double> delaysMs;  // window thread only
    bool event(QEvent* e) override {
        if (e->type() != kStampType) return QObject::event(e);
        delaysMs.push_back(std::chrono::duration<double, std::milli>(Steady::now() - static_cast<StampEvent*>(e)->at).count());
        return true;
    }
};

// Posts stamps to `probe` from a thread of its own for the life of the object.
class StampPoster {
public:
    explicit StampPoster(LatencyProbe& probe)
        : m_thread([this, &probe] {
              while (m_posting.load()) {
                  QCoreApplication::postEvent(&probe, new StampEvent(Steady::now()));
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~StampPoster() {
        m_posting = false;
        m_thread.join();
    }
    StampPoster(const StampPoster&) = delete;
    StampPoster& operator=(const StampPoster&) = delete;

private:
    std::atomic<bool> m_posting{true};
    std::thread m_thread;
};

inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace tessaly::bench
