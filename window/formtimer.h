#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The game's timer. A tick holds the next one back until the tick's busy time
// is over and the input that waited has been handled (release()); the next
// tick then comes at least one interval after the previous one started, so
// ticks never pile up or run inside each other.
class FormTimer : public QObject
{
    Q_OBJECT
public:
    explicit FormTimer(QObject *parent = nullptr);

    void setInterval(int ms);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    bool isHeld() const { return m_held; }
    void release();

    // Ticks now if a tick may run, without waiting for the interval. Lets
    // tests step the game without sleeping.
    bool fireNow();

signals:
    void tick();

private:
    void schedule();
    void fire();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_due = 0;
    int m_interval = 0;
    bool m_enabled = false;
    bool m_held = false;
};
