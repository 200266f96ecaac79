#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

#include <functional>
#include <sys/types.h>

class QSocketNotifier;

// Where the folder's game waits for a second start: a caller of the player's own user, root, or
// the play folder's owner (root playing in a player's folder meets the player's starts) who
// sends "raise" brings the game to the front and is answered "ok", or "end" once the game is on
// its way out, so that the caller waits to play after it. Anyone else is hung up on at once, so
// no other user can make the game come forward.
//
// A caller that the desktop started with an activation token sends "raise <token>" instead: on
// Wayland only a window activated with such a token may take the keyboard from another.
class RaiseListener : public QObject
{
    Q_OBJECT
public:
    static constexpr QByteArrayView Request = "raise\n";
    // Followed by the token and a line end.
    static constexpr QByteArrayView TokenRequest = "raise ";
    // Longer tokens are not passed on; the ones desktops make are far shorter.
    static constexpr qsizetype MaxTokenBytes = 255;
    static constexpr QByteArrayView Answer = "ok\n";
    static constexpr QByteArrayView EndingAnswer = "end\n";
    // A caller that has not asked by then is hung up on.
    static constexpr int CallerWaitMs = 3000;

    // alsoTrusted: a user besides this one and root whose callers are heard.
    explicit RaiseListener(uid_t alsoTrusted, QObject *parent = nullptr);
    ~RaiseListener() override;

    // 0, or the errno of why no one can reach this game by that name.
    int listen(QByteArrayView name);
    // Whether a token can go in a request: not empty, not too long, and printable ASCII without
    // spaces, as every desktop's tokens are.
    static bool isUsableToken(QByteArrayView token);
    // The request that carries the token, or the plain one for no token.
    static QByteArray requestFor(QByteArrayView token);

    // Asked at every request: whether the game is ending.
    void setEndingCheck(std::function<bool()> ending) { m_ending = std::move(ending); }

signals:
    // token: the caller's activation token, or empty.
    void raiseRequested(const QByteArray &token);

private:
    class Caller;
    void acceptCallers();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    int m_callers = 0;
    uid_t m_alsoTrusted;
    std::function<bool()> m_ending;
};
