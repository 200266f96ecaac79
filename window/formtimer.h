#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

// The game's timer. A tick holds the next one back until the tick's busy time
// is over and the input that waited has been handled (release()); the next
// tick then comes at least one interval after the previous one started, so
// ticks never pile up or run inside each other. A due tick may first wait
// for something else (the input already on its way), and never ticks twice.
class FormTimer : public QObject
{
    Q_OBJECT
public:
    explicit FormTimer(QObject *parent = nullptr);

    using BeforeTick = std::function<void(std::function<void()> tick)>;

    void setInterval(int ms);
    // Runs when a tick is due; the tick comes when it calls `tick`, unless
    // the timer was disabled meanwhile.
    void setBeforeTick(BeforeTick before) { m_beforeTick = std::move(before); }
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
    void emitTick(quint64 due);

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_due = 0;
    int m_interval = 0;
    bool m_enabled = false;
    bool m_held = false;
    BeforeTick m_beforeTick;
    quint64 m_fired = 0;    // counts the due ticks; an older one never ticks
    bool m_waiting = false; // a due tick waits for what runs before it
};
