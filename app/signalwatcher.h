#pragma once

#include <QList>
#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns Unix signals into a Qt signal on the GUI thread. The handler only writes the signal's
// number into a pipe; a QSocketNotifier reads it in the event loop, where the real work is safe.
// A signal that was ignored when the program started stays ignored. One watcher at a time; the
// old handlers come back when it is destroyed.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(const QList<int> &signalNumbers, QObject *parent = nullptr);
    ~SignalWatcher() override;

    // False when the pipe could not be made; the signals then keep their default action.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    struct Installed
    {
        int number;
        struct sigaction previous;
    };
    QList<Installed> m_installed;
    int m_readFd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
