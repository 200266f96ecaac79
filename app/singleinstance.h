#pragma once

#include "folderlock.h"
#include "raiserequest.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class RaiseListener;

// One game per play folder. The first game holds the folder's lock and answers on a local socket
// whose name, secret and new at every start, it notes in the lock file. A later start in the same
// folder finds the lock held, reads the name and asks the game to come to the front instead of
// opening a second window over the same table and tune. Both meet in the folder itself, so it
// does not matter how each reached it (a link, a bind mount) or what environment each has.
// Games in other folders hold other locks and run side by side.
//
// Where no lock can be had (a read-only folder, something else in the lock file's place) the
// game plays all the same and answers on a name made of the user and the folder's identity.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // A second start gives up on a game that holds the folder but does not answer.
    static constexpr int GiveUpMs = 2500;

    explicit SingleInstance(const QString &playFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Claim
    {
        First,    // this is the folder's game
        Raised,   // the folder's running game was asked to come to the front
        NoAnswer, // a game holds the folder but did not answer
    };
    // Never waits: decided() follows from the event loop, at the latest after GiveUpMs.
    void claim();

signals:
    void decided(SingleInstance::Claim claim);
    // A second start in this folder wants the game in front, with the keyboard.
    void raiseRequested();

private:
    void round();
    void ask(const QByteArray &name);
    void answered(RaiseRequest::Outcome outcome);
    void becomeFirst();
    void dropRequest();
    void decide(Claim claim);

    FolderLock m_lock;
    bool m_lockless = false;
    bool m_askedShared = false;
    QByteArray m_sharedName;
    QDeadlineTimer m_deadline;
    QTimer m_retry;
    RaiseListener *m_listener = nullptr;
    RaiseRequest *m_request = nullptr;
    bool m_decided = false;
};
