#include "busytime.h"

#include "inputhold.h"

#include <QElapsedTimer>

BusyTime::BusyTime(InputHold &hold, Pace pace, Clock clock, QObject *parent)
    : QObject(parent), m_hold(hold), m_pace(pace), m_clock(std::move(clock))
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return timer->nsecsElapsed(); };
    }
    m_frame.setSingleShot(true);
    m_frame.setTimerType(Qt::PreciseTimer);
    connect(&m_frame, &QTimer::timeout, this, &BusyTime::advance);
}

void BusyTime::start(PopAnimation animation, std::function<void()> done)
{
    m_animation = std::move(animation);
    m_done = std::move(done);
    m_start = m_clock();
    m_length = m_animation.durationNanos(m_pace);
    m_busy = true;
    m_firstFrame = true;
    m_hold.hold();
    advance();
}

void BusyTime::advance()
{
    if (!m_busy)
        return;
    const qint64 elapsed = m_clock() - m_start;
    // Timers count whole milliseconds: the end is rounded to the nearest one,
    // so a turn is as often a little short as a little long.
    const qint64 leftMs = (m_length - elapsed + 500000) / 1000000;
    if (leftMs > 0) {
        m_animation.advanceTo(elapsed, m_pace);
        // The first frame comes early, so the pop is seen within a frame of
        // the tick; then one frame per display refresh.
        const int frame = std::exchange(m_firstFrame, false) ? FrameMs / 2 : FrameMs;
        m_frame.start(int(std::min<qint64>(frame, leftMs)));
        return;
    }
    m_animation.finish();
    m_busy = false;
    m_hold.release();
    if (auto done = std::exchange(m_done, {}))
        done();
}

void BusyTime::stop()
{
    m_done = {};
    m_frame.stop();
    if (!std::exchange(m_busy, false))
        return;
    m_animation.finish();
    m_hold.release();
}
