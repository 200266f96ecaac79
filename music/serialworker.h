#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A thread that carries out jobs one after another in the order they were
// posted, so slow ones (opening the synthesizer) never hold up the poster and
// later ones wait their turn. Between jobs it runs a check when another
// thread nudges it, so a worker with nothing to do sleeps instead of polling.
class SerialWorker
{
public:
    explicit SerialWorker(std::function<void()> check);
    // Drops the jobs that have not started and waits for the running one.
    ~SerialWorker();
    // The same as the destructor, for an owner whose jobs still reach the
    // worker through it: the worker stays valid until the last job is done.
    void stop();
    SerialWorker(const SerialWorker &) = delete;
    SerialWorker &operator=(const SerialWorker &) = delete;

    void post(std::function<void()> job);
    // While on, the check runs after each nudge, and also at the latest every
    // safetyMs in case a wake-up was missed (a nudge never takes the lock).
    // Off, nudges are forgotten. Meant to be called from inside a job.
    void setChecking(bool on, int safetyMs);
    // Runs the check soon. Safe on any thread, also an audio thread: it never
    // waits on a lock the worker holds. It may outlive the worker, and then
    // does nothing.
    std::function<void()> nudger() const;
    // Blocks until every job posted so far has finished.
    void waitForIdle();

private:
    // What a nudge touches, shared with the nudgers.
    struct Signal
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::atomic<bool> nudged{false};
    };

    void run();

    std::function<void()> m_check;
    const std::shared_ptr<Signal> m_signal = std::make_shared<Signal>();
    std::condition_variable m_idle;
    // Guarded by m_signal->mutex.
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_checking = false;
    int m_safetyMs = 1000;
    std::thread m_thread;
};
