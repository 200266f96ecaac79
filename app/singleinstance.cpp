#include "singleinstance.h"

#include "diagnostics.h"
#include "raiselistener.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <array>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often a second start looks again whether the game has let go or written its name.
constexpr int RetryMs = 100;
const QByteArray NamePrefix = "kvikkari-";
constexpr int SecretBytes = 16;
constexpr int NoteBytes = 64;

QByteArray secretName()
{
    std::array<quint32, SecretBytes / 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return NamePrefix +
           QByteArray(reinterpret_cast<const char *>(words.data()), SecretBytes).toHex();
}

// The note is the name and a line end; anything else (not written yet, half written, another
// program's text) names no one.
std::optional<QByteArray> nameFromNote(const QByteArray &note)
{
    const qsizetype length = NamePrefix.size() + 2 * SecretBytes;
    if (note.size() != length + 1 || !note.startsWith(NamePrefix) || note.back() != '\n')
        return std::nullopt;
    for (const char c : QByteArrayView(note).sliced(NamePrefix.size(), 2 * SecretBytes)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    }
    return note.left(length);
}

// The same for every way of reaching the folder, and different for every user.
QByteArray sharedNameFor(const QString &folder)
{
    struct stat status;
    if (::stat(QFile::encodeName(folder).constData(), &status) == 0)
        return NamePrefix + QByteArray::number(::geteuid()) + '-' +
               QByteArray::number(quint64(status.st_dev), 16) + '-' +
               QByteArray::number(quint64(status.st_ino), 16);
    return NamePrefix + QByteArray::number(::geteuid()) + '-' +
           QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256)
               .toHex()
               .left(32);
}

} // namespace

SingleInstance::SingleInstance(const QString &playFolder, QObject *parent)
    : QObject(parent), m_lock(playFolder), m_sharedName(sharedNameFor(playFolder))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &SingleInstance::round);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::claim()
{
    m_deadline.setRemainingTime(GiveUpMs);
    round();
}

void SingleInstance::round()
{
    if (m_decided)
        return;
    if (!m_lockless) {
        switch (m_lock.take()) {
        case FolderLock::State::Taken:
            becomeFirst();
            return;
        case FolderLock::State::Unusable:
            Diagnostics::warn(QStringLiteral("cannot lock %1: %2; a second start in this folder "
                                             "may open a second window")
                                  .arg(QDir::toNativeSeparators(m_lock.path()), m_lock.problem()));
            m_lockless = true;
            break;
        case FolderLock::State::Held:
            // The game notes its name just after it takes the lock; until then, look again.
            if (!m_request) {
                if (const std::optional<QByteArray> name = nameFromNote(m_lock.readNote(NoteBytes)))
                    ask(*name);
            }
            break;
        }
    }
    if (m_lockless && !m_askedShared) {
        m_askedShared = true;
        ask(m_sharedName);
    }
    if (m_decided)
        return;
    if (m_deadline.hasExpired()) {
        decide(Claim::NoAnswer);
        return;
    }
    m_retry.start(int(qMin<qint64>(RetryMs, m_deadline.remainingTime())));
}

void SingleInstance::ask(const QByteArray &name)
{
    auto *request = new RaiseRequest(this);
    if (const std::optional<RaiseRequest::Outcome> now = request->send(name)) {
        delete request;
        answered(*now);
        return;
    }
    m_request = request;
    connect(request, &RaiseRequest::finished, this, [this](RaiseRequest::Outcome outcome) {
        dropRequest();
        answered(outcome);
    });
}

void SingleInstance::dropRequest()
{
    // Possibly from inside the request's own signal.
    if (m_request)
        m_request->deleteLater();
    m_request = nullptr;
}

void SingleInstance::answered(RaiseRequest::Outcome outcome)
{
    if (m_decided)
        return;
    switch (outcome) {
    case RaiseRequest::Outcome::Raised:
        decide(Claim::Raised);
        return;
    case RaiseRequest::Outcome::NoOne:
    case RaiseRequest::Outcome::Stranger:
        // With the lock held, the game has not listened yet, or the name was not its own: the
        // next round looks again. Without a lock, nobody of ours plays here.
        if (m_lockless)
            becomeFirst();
        return;
    case RaiseRequest::Outcome::NoAnswer:
        // Asked again in the next round, until the time is up.
        m_askedShared = false;
        return;
    }
}

void SingleInstance::becomeFirst()
{
    dropRequest();
    const QByteArray name = m_lockless ? m_sharedName : secretName();
    m_listener = new RaiseListener(this);
    connect(m_listener, &RaiseListener::raiseRequested, this, &SingleInstance::raiseRequested);
    if (const int error = m_listener->listen(name)) {
        Diagnostics::warn(QStringLiteral("a second start cannot reach this game: %1")
                              .arg(Diagnostics::systemError(error)));
    } else if (!m_lockless && !m_lock.writeNote(name + '\n')) {
        Diagnostics::warn(QStringLiteral("a second start cannot reach this game: %1 cannot be "
                                         "written")
                              .arg(QDir::toNativeSeparators(m_lock.path())));
    }
    decide(Claim::First);
}

void SingleInstance::decide(Claim claim)
{
    m_decided = true;
    m_retry.stop();
    QMetaObject::invokeMethod(
        this, [this, claim] { emit decided(claim); }, Qt::QueuedConnection);
}
