#pragma once

#include "folderlock.h"
#include "raiserequest.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class RaiseListener;

// One game per play folder. The first game holds the folder's lock and answers on a local socket
// whose name, secret and new at every start, it notes in the lock file. A later start in the same
// folder finds the lock held, reads the name and asks the game to come to the front instead of
// opening a second window over the same table and tune. Both meet in the folder itself, so it
// does not matter how each reached it (a link, a bind mount) or what environment each has.
// Games in other folders hold other locks and run side by side.
//
// A start that the desktop gave an activation token (XDG_ACTIVATION_TOKEN) passes it on with its
// request, so that the game's window may take the keyboard on Wayland.
//
// Where no lock can be had (a read-only folder, something else in the lock file's place) the
// game plays all the same and answers on a name made of the user and the folder's identity.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // A second start gives up on a game that holds the folder but does not answer.
    static constexpr int GiveUpMs = 2500;

    // The folder as the system names it (see FolderLock).
    explicit SingleInstance(const QByteArray &playFolder, QObject *parent = nullptr);
    // The current folder as the system names it, bytes and all: Qt's own name for it turns
    // bytes that are not UTF-8 into replacement characters, which name no folder at all.
    static QByteArray currentFolder();
    ~SingleInstance() override;

    enum class Claim
    {
        First,    // this is the folder's game
        Raised,   // the folder's running game was asked to come to the front
        NoAnswer, // a game holds the folder but did not answer
    };
    // Never waits: decided() follows from the event loop, at the latest after GiveUpMs, unless
    // the folder's game answers that it is ending: this start then waits for it to end and is
    // the folder's next game.
    void claim();
    // The folder's game, once this start is it: whether it is on its way out, so that a later
    // start waits for it to end instead of being sent away.
    void setEndingCheck(std::function<bool()> ending);

signals:
    void decided(SingleInstance::Claim claim);
    // After NoAnswer this start goes on asking; the game answered after all and came forward.
    void answeredLate();
    // After NoAnswer: the game that did not answer is gone, or answered that it is ending. This
    // start no longer gives up; decided() follows once it is the folder's game (or another
    // start's new game there has come forward).
    void resumed();
    // A second start in this folder wants the game in front, with the keyboard. token: its
    // activation token, or empty.
    void raiseRequested(const QByteArray &token);

private:
    void round();
    void ask(const QByteArray &name);
    void askLate();
    void answered(RaiseRequest::Outcome outcome);
    void tokenHeard(RaiseRequest::Outcome outcome);
    void becomeFirst();
    void dropRequest();
    void decide(Claim claim);
    void resume();

    FolderLock m_lock;
    bool m_lockless = false;
    bool m_askedShared = false;
    QByteArray m_sharedName;
    QDeadlineTimer m_deadline;
    QTimer m_retry;
    RaiseListener *m_listener = nullptr;
    RaiseRequest *m_request = nullptr;
    bool m_decided = false;
    bool m_late = false;   // NoAnswer was decided; asking on for a late answer
    bool m_ending = false; // the folder's game is ending: no time limit, wait for its lock
    std::function<bool()> m_endingCheck;
    QByteArray m_askedName; // the name asked last
    QByteArray m_token;     // the activation token to pass on, or empty
    bool m_tokenChecked = false;
    bool m_askedWithToken = false;
    QByteArray m_endingName; // the name of the game that answered that it is ending
};
