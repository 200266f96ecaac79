#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

const QByteArray RaiseRequest = "raise\n";
const QByteArray RaiseAnswer = "ok\n";
constexpr int AnswerWaitMs = 3000;
// A game that has just taken the lock listens a moment later; a hung game never does.
constexpr int ConnectTries = 50;
constexpr int ConnectPauseMs = 100;
// sockaddr_un holds 108 bytes with the terminating zero.
constexpr int MaxSocketPath = 107;

// The socket lives in the user's private runtime folder, so no one else can take or answer it.
// Its name comes from the folder's canonical path, so two ways of naming one folder meet and
// the path itself (any length, any characters) never goes into a socket name.
QString serverNameFor(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QByteArray hash =
        QCryptographicHash::hash((canonical.isEmpty() ? folder : canonical).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    const QString name = QStringLiteral("kvikkari-") + QString::fromLatin1(hash);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString path = runtime + QLatin1Char('/') + name;
    if (!runtime.isEmpty() && path.toLocal8Bit().size() <= MaxSocketPath)
        return path;
    return name; // Qt puts a bare name in the temporary folder
}

} // namespace

SingleInstance::SingleInstance(const QString &playFolder, QObject *parent)
    : QObject(parent), m_folder(playFolder), m_serverName(serverNameFor(playFolder)),
      m_lock(QDir(playFolder).filePath(QLatin1String(LockFileName)))
{
    // Held for as long as the game runs; only a dead holder makes it stale.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim()
{
    for (int i = 0; i < ConnectTries; ++i) {
        if (m_lock.tryLock(0)) {
            listen();
            return Claim::First;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            // No lock can be made here (a read-only folder, say): play all the same, and still
            // meet a game that listens for this folder.
            qWarning().noquote()
                << QStringLiteral("kvikkari: cannot make the lock file %1 in %2; a second start "
                                  "there may open a second window")
                       .arg(QLatin1String(LockFileName), QDir::toNativeSeparators(m_folder));
            if (askToRaise())
                return Claim::Raised;
            listen();
            return Claim::First;
        }
        if (askToRaise())
            return Claim::Raised;
        QThread::msleep(ConnectPauseMs);
    }
    return Claim::NoAnswer;
}

bool SingleInstance::askToRaise()
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(AnswerWaitMs))
        return false;
    socket.write(RaiseRequest);
    if (!socket.waitForBytesWritten(AnswerWaitMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(AnswerWaitMs))
            return false;
    }
    return socket.readLine(RaiseAnswer.size() + 1) == RaiseAnswer;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            answer(socket);
    });
    if (!m_server->listen(m_serverName) &&
        m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // We hold the folder, so whoever made this socket is gone.
        QLocalServer::removeServer(m_serverName);
        m_server->listen(m_serverName);
    }
    if (!m_server->isListening())
        qWarning().noquote() << QStringLiteral(
                                    "kvikkari: a second start cannot reach this game: %1")
                                    .arg(m_server->errorString());
}

void SingleInstance::answer(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Nobody keeps a connection open for long.
    QTimer::singleShot(AnswerWaitMs, socket, [socket] { socket->abort(); });
    const auto read = [this, socket] {
        if (socket->state() != QLocalSocket::ConnectedState)
            return;
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > RaiseRequest.size())
                socket->abort();
            return;
        }
        if (socket->readLine(RaiseRequest.size() + 1) == RaiseRequest) {
            emit raiseRequested();
            socket->write(RaiseAnswer);
        }
        socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    read();
}
