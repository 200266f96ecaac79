/*
 * Runs posted jobs one at a time on its own thread, in posting order, and between jobs runs the
 * check when nudged or when the safety period has passed while checking is on. The queue and the
 * busy, stopping and checking flags are guarded by the shared signal's mutex, which the loop lets
 * go only while a job or the check runs. waitForIdle waits on m_idle, which the loop wakes when
 * the queue drains or it stops.
 */
#include "serialworker.h"

#include <algorithm>
#include <chrono>

SerialWorker::SerialWorker(std::function<void()> check)
    : m_check(std::move(check)), m_thread([this] { run(); })
{
}

SerialWorker::~SerialWorker()
{
    stop();
}

void SerialWorker::stop()
{
    // A second stop, such as the destructor's after stop(), finds the thread joined and returns.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_signal->mutex);
        m_stopping = true;
        // Jobs dropped here never run; a job already running still finishes before join returns.
        m_jobs.clear();
    }
    m_signal->wake.notify_all();
    m_thread.join();
}

void SerialWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_signal->mutex);
        m_jobs.push_back(std::move(job));
    }
    m_signal->wake.notify_one();
}

void SerialWorker::setChecking(bool on, int safetyMs)
{
    std::lock_guard lock(m_signal->mutex);
    m_checking = on;
    m_safetyMs = std::max(1, safetyMs);
}

std::function<void()> SerialWorker::nudger() const
{
    // The flag is what counts; the notice only cuts the sleep short. Sent
    // without the lock, it can slip in just before the worker sleeps and be
    // lost: the worker then finds the flag at its safety check.
    return [signal = m_signal] {
        signal->nudged.store(true, std::memory_order_release);
        signal->wake.notify_one();
    };
}

void SerialWorker::waitForIdle()
{
    std::unique_lock lock(m_signal->mutex);
    // Stopping also frees waiters, since dropped jobs will never finish.
    m_idle.wait(lock, [this] { return m_stopping || (m_jobs.empty() && !m_busy); });
}

void SerialWorker::run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_signal->mutex);
    Clock::time_point safetyCheck = Clock::now();
    while (!m_stopping) {
        // Jobs come before the check, so a nudge waits until the queue is empty.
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
        // Cleared on every pass, so a nudge that comes while checking is off is forgotten.
        const bool nudged = m_signal->nudged.exchange(false, std::memory_order_acquire);
        if (!m_checking) {
            m_signal->wake.wait(lock);
            safetyCheck = Clock::now() + std::chrono::milliseconds(m_safetyMs);
            continue;
        }
        if (nudged || Clock::now() >= safetyCheck) {
            safetyCheck = Clock::now() + std::chrono::milliseconds(m_safetyMs);
            lock.unlock();
            m_check();
            lock.lock();
            continue;
        }
        m_signal->wake.wait_until(lock, safetyCheck);
    }
    // Frees waitForIdle callers still waiting when the loop ends.
    m_idle.notify_all();
}
