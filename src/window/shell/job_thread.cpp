/*
 * One worker thread, made at the first Start, waits on m_wake for a job, runs it with the lock
 * released, then sets m_done. Start hands over a job and Join waits for m_done, so the same thread
 * serves each run.
 */
#include "window/shell/job_thread.h"

#include <utility>

namespace tessaly::app {

// Any running job is joined first, so the loop is idle when it sees m_quit.
CJobThread::~CJobThread() {
    Join();
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CJobThread::Start(std::function<void()> job) {
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_job = std::move(job);
        m_done = false;
    }
    m_wake.notify_all();
    if (!m_thread.joinable()) m_thread = std::thread([this] { Loop(); });
    m_started = true;
}

void CJobThread::Join() {
    if (!m_started) return;
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait(lock, [this] { return m_done; });
    m_started = false;
}

void CJobThread::Loop() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_job || m_quit; });
        if (!m_job) return;  // asked to quit with nothing left to run
        std::function<void()> job = std::move(m_job);
        m_job = nullptr;
        lock.unlock();
        job();
        job = nullptr;  // what the job holds is released before its end is told
        lock.lock();
        m_done = true;
        m_wake.notify_all();
    }
}

}  // namespace tessaly::app
