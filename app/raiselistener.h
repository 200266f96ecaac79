#pragma once

#include <QByteArrayView>
#include <QObject>

class QSocketNotifier;

// Where the folder's game waits for a second start: a caller of the player's own user who sends
// "raise" brings the game to the front and is answered "ok". Anyone else is hung up on at once,
// so no other user can make the game come forward.
class RaiseListener : public QObject
{
    Q_OBJECT
public:
    static constexpr QByteArrayView Request = "raise\n";
    static constexpr QByteArrayView Answer = "ok\n";
    // A caller that has not asked by then is hung up on.
    static constexpr int CallerWaitMs = 3000;

    explicit RaiseListener(QObject *parent = nullptr);
    ~RaiseListener() override;

    // 0, or the errno of why no one can reach this game by that name.
    int listen(QByteArrayView name);

signals:
    void raiseRequested();

private:
    class Caller;
    void acceptCallers();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    int m_callers = 0;
};
