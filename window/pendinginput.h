#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

// Before a tick judges the turn, the input the window system already holds
// for the game must be handled: a press made in time scores even when the
// program could not read it in time (stopped by a debugger, a suspended
// machine, a swapping one). On X11 a marker is sent to the game's own window
// through the server, which queues it behind every event it has already sent
// to the program; once the marker comes back, what came before it has been
// delivered. Elsewhere the program cannot ask, and goes on at once.
class PendingInput : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit PendingInput(QWidget &window, QObject *parent = nullptr);
    ~PendingInput() override;

    // Calls `then` once what the window system held for the program when
    // this was called has been delivered, or at once where that cannot be
    // known. A later call, or cancel(), forgets the one before.
    void deliverThen(std::function<void()> then);
    void cancel();

    // Waits no longer than this for a marker that should come at once.
    static constexpr int MarkerTimeoutMs = 1000;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void markerCame();

    QWidget &m_window;
    std::function<void()> m_then;
    quint32 m_serial = 0;
    quint32 m_atom = 0; // the marker's type, asked for once
    QTimer m_timeout;
};
