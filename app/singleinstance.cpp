#include "singleinstance.h"

#include "diagnostics.h"
#include "raiselistener.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often a second start looks again whether the game has let go or written its name.
constexpr int RetryMs = 100;
// After giving up, how often a start asks again whether the game answers after all.
constexpr int LateAskMs = 500;
// Without a lock, how often a start that waits for an ending game asks whether it has gone.
constexpr int EndingAskMs = 1000;
const QByteArray NamePrefix = "kvikkari-";
constexpr int SecretBytes = 16;
constexpr int NoteBytes = 64;
// Where a desktop hands a program it starts the leave to bring a window forward.
constexpr const char *TokenVariable = "XDG_ACTIVATION_TOKEN";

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
QByteArray sharedNameFor(const QByteArray &folder)
{
    struct stat status;
    if (::stat(folder.constData(), &status) == 0)
        return NamePrefix + QByteArray::number(::geteuid()) + '-' +
               QByteArray::number(quint64(status.st_dev), 16) + '-' +
               QByteArray::number(quint64(status.st_ino), 16);
    return NamePrefix + QByteArray::number(::geteuid()) + '-' +
           QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(32);
}

} // namespace

QByteArray SingleInstance::currentFolder()
{
    QByteArray folder(256, Qt::Uninitialized);
    while (!::getcwd(folder.data(), size_t(folder.size()))) {
        if (errno != ERANGE)
            return QByteArrayLiteral("."); // gone or unreadable: the folder is still "here"
        folder.resize(folder.size() * 2);
    }
    folder.truncate(qsizetype(std::strlen(folder.constData())));
    return folder;
}

SingleInstance::SingleInstance(const QByteArray &playFolder, QObject *parent)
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

void SingleInstance::setEndingCheck(std::function<bool()> ending)
{
    m_endingCheck = std::move(ending);
    if (m_listener)
        m_listener->setEndingCheck(m_endingCheck);
}

void SingleInstance::round()
{
    if (m_late) {
        askLate();
        return;
    }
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
            // A game on its way out has answered already: only its lock is watched, until
            // another name there tells that another start's new game now holds the folder.
            if (!m_request) {
                if (const std::optional<QByteArray> name = nameFromNote(m_lock.readNote(NoteBytes));
                    name && (!m_ending || *name != m_endingName))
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
    if (m_ending) {
        m_retry.start(m_lockless ? EndingAskMs : RetryMs);
        return;
    }
    if (m_deadline.hasExpired()) {
        decide(Claim::NoAnswer);
        // The game may only be slow (stopped, swapped out): a late answer still counts.
        m_late = true;
        m_retry.start(RetryMs);
        return;
    }
    m_retry.start(int(qMin<qint64>(RetryMs, m_deadline.remainingTime())));
}

void SingleInstance::askLate()
{
    // The game that did not answer may be gone (killed, as the box advises): this start then
    // plays after all.
    if (!m_lockless && m_lock.take() == FolderLock::State::Taken) {
        Diagnostics::warn(QStringLiteral("the game in this folder has gone; this start plays"));
        resume();
        becomeFirst();
        return;
    }
    // The request still awaited may yet be answered; a new one only once it has failed.
    if (!m_request) {
        if (m_lockless) {
            ask(m_sharedName);
        } else if (const std::optional<QByteArray> name =
                       nameFromNote(m_lock.readNote(NoteBytes))) {
            ask(*name);
        }
    }
    if (m_late)
        m_retry.start(LateAskMs);
}

void SingleInstance::ask(const QByteArray &name)
{
    if (!m_tokenChecked) {
        m_tokenChecked = true;
        const QByteArray token = qgetenv(TokenVariable);
        // Out of the environment while this start only asks: Qt would spend it on this start's
        // own box (the game does not answer), and the game would then get a used one. It goes
        // back only if this start becomes the game.
        qunsetenv(TokenVariable);
        if (RaiseListener::isUsableToken(token))
            m_token = token;
        else if (!token.isEmpty())
            Diagnostics::warn(QStringLiteral("%1 holds no token the game can pass on; the game "
                                             "may not get the keyboard")
                                  .arg(QLatin1String(TokenVariable)));
    }
    m_askedName = name;
    auto *request = new RaiseRequest(m_lock.folderOwner(), this);
    if (const std::optional<RaiseRequest::Outcome> now = request->send(name, m_token)) {
        delete request;
        answered(*now);
        return;
    }
    m_request = request;
    m_askedWithToken = !m_token.isEmpty();
    connect(request, &RaiseRequest::finished, this, [this](RaiseRequest::Outcome outcome) {
        dropRequest();
        tokenHeard(outcome);
        answered(outcome);
    });
}

void SingleInstance::tokenHeard(RaiseRequest::Outcome outcome)
{
    if (!m_askedWithToken)
        return;
    switch (outcome) {
    case RaiseRequest::Outcome::Raised:
    case RaiseRequest::Outcome::Ending:
        // The game has used it. A token is good for one activation, so nothing else of this
        // start (a window it opens later, a program it starts) may try it again.
        m_token.clear();
        return;
    case RaiseRequest::Outcome::NoAnswer:
        // A game of an earlier version hangs up on a request it does not know: the next request
        // is the plain one, which it answers.
        m_token.clear();
        return;
    case RaiseRequest::Outcome::NoOne:
    case RaiseRequest::Outcome::Stranger:
        return;
    }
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
    if (m_late) {
        switch (outcome) {
        case RaiseRequest::Outcome::Raised:
            m_late = false;
            m_retry.stop();
            // After the NoAnswer decision, which is itself queued, has been heard.
            QMetaObject::invokeMethod(
                this, [this] { emit answeredLate(); }, Qt::QueuedConnection);
            return;
        case RaiseRequest::Outcome::Ending:
            // The game is on its way out: this start waits for it and then plays, as a start
            // that heard it in time does.
            resume();
            break; // on to the ending case below
        case RaiseRequest::Outcome::NoOne:
            // Without a lock, nobody listens any more: the game is gone.
            if (m_lockless) {
                Diagnostics::warn(QStringLiteral("the game in this folder has gone; this start "
                                                 "plays"));
                resume();
                becomeFirst();
            }
            return;
        case RaiseRequest::Outcome::Stranger:
        case RaiseRequest::Outcome::NoAnswer:
            return;
        }
    }
    if (m_decided)
        return;
    switch (outcome) {
    case RaiseRequest::Outcome::Raised:
        decide(Claim::Raised);
        return;
    case RaiseRequest::Outcome::Ending:
        // It has brought its last box forward; this start plays once that game has gone.
        if (!m_ending)
            Diagnostics::warn(QStringLiteral("the game in this folder is ending; this start "
                                             "plays once it has ended"));
        m_ending = true;
        m_endingName = m_askedName;
        m_retry.start(RetryMs);
        if (m_lockless)
            m_askedShared = false;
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
    // The game's own window may use the token that no running game has.
    if (!m_token.isEmpty())
        qputenv(TokenVariable, m_token);
    const QByteArray name = m_lockless ? m_sharedName : secretName();
    m_listener = new RaiseListener(m_lock.folderOwner(), this);
    m_listener->setEndingCheck(m_endingCheck);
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

void SingleInstance::resume()
{
    m_late = false;
    m_decided = false;
    m_retry.stop();
    // After the NoAnswer decision, which is itself queued, has been heard.
    QMetaObject::invokeMethod(
        this, [this] { emit resumed(); }, Qt::QueuedConnection);
}
