/*
 * Ticks come from a single-shot precise QTimer, measured against an elapsed clock. fire() holds
 * the timer and sets the next due time one interval after this tick's start, so release()
 * schedules only what remains of that interval. Each due tick is numbered: emitTick() drops one
 * whose number is stale or that no longer waits, and disabling cancels a waiting tick by bumping
 * the number.
 */
#include "formtimer.h"

FormTimer::FormTimer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FormTimer::fire);
    m_clock.start();
}

void FormTimer::setInterval(int ms)
{
    m_interval = ms;
}

void FormTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        m_due = m_clock.elapsed() + m_interval;
        schedule();
    } else {
        m_timer.stop();
        // A tick that waited to run never runs.
        if (std::exchange(m_waiting, false)) {
            ++m_fired;
            m_held = false;
        }
    }
}

void FormTimer::release()
{
    m_held = false;
    schedule();
}

void FormTimer::schedule()
{
    if (!m_enabled || m_held)
        return;
    // A tick already overdue starts at once, because the remaining delay is clamped to 0.
    m_timer.start(int(std::max<qint64>(0, m_due - m_clock.elapsed())));
}

bool FormTimer::fireNow()
{
    if (!m_enabled || m_held)
        return false;
    m_timer.stop();
    fire();
    return true;
}

void FormTimer::fire()
{
    if (!m_enabled || m_held)
        return;
    m_held = true;
    m_due = m_clock.elapsed() + m_interval;
    const quint64 due = ++m_fired;
    if (!m_beforeTick) {
        emit tick();
        return;
    }
    m_waiting = true;
    m_beforeTick([this, due] { emitTick(due); });
}

void FormTimer::emitTick(quint64 due)
{
    if (due != m_fired || !m_waiting)
        return;
    m_waiting = false;
    emit tick();
}
