#pragma once

#include <QtGlobal>

#include <atomic>

// Notices the tune's end from the player's position, as soon as the position
// reaches the last tick (FluidSynth itself reports the end seconds later).
// The audio thread feeds positions; the watching thread takes the news. Fires
// once per pass: after the end it stays quiet until the tune is rewound, so a
// rewind still on its way to the audio thread does not count as a second end.
class TuneEndLatch
{
public:
    explicit TuneEndLatch(qint64 totalTicks) : m_totalTicks(totalTicks) {}

    // True when this position is the pass's end: the watcher has news.
    bool observe(qint64 tick);
    // True once for each time the end was reached since the last call.
    bool takeEnd();

private:
    const qint64 m_totalTicks;
    std::atomic<bool> m_armed{true};
    std::atomic<bool> m_ended{false};
};
