/*
 * Installed as an application-wide event filter, it watches paint events until one belongs to a
 * widget inside the given window. It then queues a zero-delay timer that prints the monotonic time
 * in nanoseconds and exits the event loop with 0.
 */
#include "startupprobe.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

StartupProbe::StartupProbe(QWidget *window) : m_window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

qint64 StartupProbe::monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool StartupProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_seen && event->type() == QEvent::Paint) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == m_window) {
            // Later paints pass through untouched, so the line is printed and the exit is queued
            // only once.
            m_seen = true;
            // Once this paint has gone out, the frame is on the screen.
            QTimer::singleShot(0, [] {
                std::printf("painted %lld\n", static_cast<long long>(monotonicNs()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
    }
    return false;
}
