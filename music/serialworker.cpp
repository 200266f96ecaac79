#include "serialworker.h"

#include <chrono>

SerialWorker::SerialWorker(std::function<void()> periodic)
    : m_periodic(std::move(periodic)), m_thread([this] { run(); })
{
}

SerialWorker::~SerialWorker()
{
    stop();
}

void SerialWorker::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void SerialWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialWorker::setPeriodMs(int periodMs)
{
    std::lock_guard lock(m_mutex);
    m_periodMs = periodMs;
}

void SerialWorker::waitForIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_stopping || (m_jobs.empty() && !m_busy); });
}

void SerialWorker::run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_mutex);
    Clock::time_point nextCheck = Clock::now();
    while (!m_stopping) {
        if (!m_jobs.empty()) {
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            lock.unlock();
            job();
            lock.lock();
            m_busy = false;
            if (m_jobs.empty())
                m_idle.notify_all();
            continue;
        }
        if (m_periodMs <= 0) {
            m_wake.wait(lock);
            nextCheck = Clock::now() + std::chrono::milliseconds(m_periodMs);
            continue;
        }
        if (m_wake.wait_until(lock, nextCheck) == std::cv_status::timeout) {
            nextCheck = Clock::now() + std::chrono::milliseconds(m_periodMs);
            lock.unlock();
            m_periodic();
            lock.lock();
        }
    }
    m_idle.notify_all();
}
