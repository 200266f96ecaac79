#pragma once

#include "pace.h"
#include "popanimation.h"

#include <QObject>
#include <QTimer>
#include <functional>

class InputHold;

// The part of a tick that takes time: the pop animation and the pause after
// it. Nothing blocks: the animation is caught up with the clock about once a
// frame, input is held meanwhile, and `done` runs once the time is over and
// the held input has been handled.
class BusyTime : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // nanoseconds, monotonic

    BusyTime(InputHold &hold, Pace pace, Clock clock = {}, QObject *parent = nullptr);

    void start(PopAnimation animation, std::function<void()> done);
    bool isBusy() const { return m_busy; }

    // Brings the animation up to the clock; ends the busy time when due.
    void advance();
    // Ends the busy time at once, as the program ends: the boxes go to where
    // the animation leaves them, held input is let go (drop it first to lose
    // it), and `done` is not called.
    void stop();

    static constexpr int FrameMs = 16;

private:
    InputHold &m_hold;
    Pace m_pace;
    Clock m_clock;
    QTimer m_frame;
    PopAnimation m_animation;
    std::function<void()> m_done;
    qint64 m_start = 0;
    qint64 m_length = 0;
    bool m_busy = false;
    bool m_firstFrame = false;
};
