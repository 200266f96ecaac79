#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A thread that carries out jobs one after another in the order they were
// posted, so slow ones (opening the synthesizer) never hold up the poster and
// later ones wait their turn. Between jobs it can run a periodic check.
class SerialWorker
{
public:
    explicit SerialWorker(std::function<void()> periodic);
    // Drops the jobs that have not started and waits for the running one.
    ~SerialWorker();
    // The same as the destructor, for an owner whose jobs still reach the
    // worker through it: the worker stays valid until the last job is done.
    void stop();
    SerialWorker(const SerialWorker &) = delete;
    SerialWorker &operator=(const SerialWorker &) = delete;

    void post(std::function<void()> job);
    // 0 stops the periodic check. Meant to be called from inside a job.
    void setPeriodMs(int periodMs);
    // Blocks until every job posted so far has finished.
    void waitForIdle();

private:
    void run();

    std::function<void()> m_periodic;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    int m_periodMs = 0;
    std::thread m_thread;
};
