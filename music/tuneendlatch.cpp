/*
 * Fires once when a position at or beyond m_totalTicks follows one below it, or on the very first
 * call; takeEnd then consumes that news exactly once.
 */
#include "tuneendlatch.h"

bool TuneEndLatch::observe(qint64 tick)
{
    if (tick < m_totalTicks) {
        m_armed.store(true, std::memory_order_relaxed);
        return false;
    }
    if (!m_armed.exchange(false, std::memory_order_relaxed))
        return false;
    m_ended.store(true, std::memory_order_release);
    return true;
}

bool TuneEndLatch::takeEnd()
{
    return m_ended.exchange(false, std::memory_order_acquire);
}
