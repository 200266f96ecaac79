#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

// Stereo 16-bit frames handed from one thread to one other without a lock, so that the sound
// server's thread never waits on the thread that reads and writes the disk. Each side only moves
// its own count on.
class FrameRing
{
public:
    static constexpr int Channels = 2;

    explicit FrameRing(qint64 capacity)
        : m_capacity(std::max<qint64>(1, capacity)),
          m_frames(std::make_unique<qint16[]>(size_t(m_capacity) * Channels))
    {
    }

    // The writer's side.
    qint64 room() const
    {
        return m_capacity - (m_in.load() - m_out.load(std::memory_order_acquire));
    }
    // Frames put in so far, all told.
    qint64 written() const { return m_in.load(); }
    // Puts in as many of the frames as there is room for; returns how many.
    int put(const qint16 *frames, int count)
    {
        const qint64 n = std::min<qint64>(count, room());
        const qint64 at = m_in.load();
        eachRun(at, n, [&](qint16 *inside, qint64 done, size_t bytes) {
            std::memcpy(inside, frames + done * Channels, bytes);
        });
        m_in.store(at + n, std::memory_order_release);
        return int(n);
    }

    // The reader's side.
    qint64 ready() const { return m_in.load(std::memory_order_acquire) - m_out.load(); }
    int get(qint16 *frames, int count)
    {
        const qint64 n = std::min<qint64>(count, ready());
        const qint64 at = m_out.load();
        eachRun(at, n, [&](const qint16 *inside, qint64 done, size_t bytes) {
            std::memcpy(frames + done * Channels, inside, bytes);
        });
        m_out.store(at + n, std::memory_order_release);
        return int(n);
    }
    // Drops what was put in before the writer's count stood at `written`.
    void dropBefore(qint64 written)
    {
        m_out.store(std::max(m_out.load(), written), std::memory_order_release);
    }

private:
    // The frames from the count `at` on, in the pieces the ring's end cuts them into.
    template <typename Copy> void eachRun(qint64 at, qint64 n, Copy copy) const
    {
        for (qint64 done = 0; done < n;) {
            const qint64 slot = (at + done) % m_capacity;
            const qint64 run = std::min(n - done, m_capacity - slot);
            copy(m_frames.get() + slot * Channels, done, size_t(run) * Channels * sizeof(qint16));
            done += run;
        }
    }

    const qint64 m_capacity;
    std::unique_ptr<qint16[]> m_frames;
    std::atomic<qint64> m_in{0};  // moved on by the writer only
    std::atomic<qint64> m_out{0}; // moved on by the reader only
};
