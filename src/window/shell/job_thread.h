// One thread that runs a page's long jobs one after another and lives as long as the page.
// Qt keeps a font cache per thread: a thread made for each download set one up anew every time,
// which cost about 1.6 ms of drawing the first percentage text of each download.
// Used like a std::thread that can be started again after Join: Start, then Join once.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tessaly::app {

class CJobThread {
public:
    CJobThread() = default;
    ~CJobThread();  // Join first: a job still running is waited for
    CJobThread(const CJobThread&) = delete;
    CJobThread& operator=(const CJobThread&) = delete;

    // True from Start until Join, as std::thread::joinable.
    bool Joinable() const { return m_started; }
    // Runs `job` on the thread. Not while Joinable.
    void Start(std::function<void()> job);
    // Waits until the job has returned.
    void Join();

private:
    void Loop();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::function<void()> m_job;  // the job not yet taken, guarded by m_lock
    bool m_done = false;          // the last job has returned, guarded by m_lock
    bool m_quit = false;          // guarded by m_lock
    bool m_started = false;       // the owner's thread only
    std::thread m_thread;         // made at the first Start
};

}  // namespace tessaly::app
