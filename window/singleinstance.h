#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One game per play folder. The first game takes a lock file in the folder and listens on a local
// socket named after the folder; a later start in the same folder asks it to come to the front
// instead of opening a second window over the same table and tune. Games in other folders take
// other locks and other sockets, so they run side by side.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *LockFileName = ".kvikkari.lock";

    explicit SingleInstance(const QString &playFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Claim
    {
        First,    // this is the folder's game
        Raised,   // the folder's running game was asked to come to the front
        NoAnswer, // a game holds the folder but did not answer
    };
    // Blocks for at most a few seconds, and only when another game holds the folder.
    Claim claim();

    QString serverName() const { return m_serverName; }

signals:
    // A second start in this folder wants the game in front, with the keyboard.
    void raiseRequested();

private:
    bool askToRaise();
    void listen();
    void answer(QLocalSocket *socket);

    QString m_folder;
    QString m_serverName;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
