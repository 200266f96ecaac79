#include "raiselistener.h"

#include "abstractsocket.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Enough for a player's double-clicks; more callers at once are hung up on.
constexpr int MaxCallers = 8;
constexpr int AcceptPauseMs = 200;

} // namespace

// One accepted connection, read without ever waiting.
class RaiseListener::Caller : public QObject
{
    // Known to the meta-object system, so that the listener can find its callers among its
    // children (and only them).
    Q_OBJECT

public:
    Caller(int fd, RaiseListener &listener) : QObject(&listener), m_fd(fd), m_listener(listener)
    {
        ++m_listener.m_callers;
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &Caller::read);
        QTimer::singleShot(CallerWaitMs, this, &Caller::hangUp);
        read(); // the request is usually there already
    }
    ~Caller() override
    {
        --m_listener.m_callers;
        ::close(m_fd);
    }

private:
    void read()
    {
        if (m_done)
            return;
        switch (receiveLine()) {
        case Line::More:
            return;
        case Line::Broken:
            break;
        case Line::Whole:
            if (const std::optional<QByteArray> token = tokenIn(m_request)) {
                const bool ending = m_listener.m_ending && m_listener.m_ending();
                emit m_listener.raiseRequested(*token);
                const QByteArrayView answer = ending ? EndingAnswer : Answer;
                // The caller waits for this; a full buffer only means it hears nothing.
                [[maybe_unused]] const ssize_t sent =
                    ::send(m_fd, answer.data(), size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            break;
        }
        hangUp();
    }

    enum class Line
    {
        More,   // the line end has not arrived yet
        Whole,  // the request holds a line end
        Broken, // the caller hung up or failed first, or sent too much
    };
    // Adds what has arrived to the request, without waiting. The caller sends one line and
    // then waits for the answer, so a line end is the end.
    Line receiveLine()
    {
        const qsizetype longest = TokenRequest.size() + MaxTokenBytes + 1;
        char bytes[64];
        for (;;) {
            const ssize_t n = ::recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return Line::More;
            if (n <= 0 || m_request.size() + n > longest)
                return Line::Broken;
            m_request.append(bytes, n);
            if (m_request.contains('\n'))
                return Line::Whole;
        }
    }

    // The token of a well-formed request (empty for the plain one); nothing for anything else.
    static std::optional<QByteArray> tokenIn(const QByteArray &request)
    {
        if (request == Request)
            return QByteArray();
        if (!request.startsWith(TokenRequest) || !request.endsWith('\n'))
            return std::nullopt;
        const QByteArray token =
            request.sliced(TokenRequest.size(), request.size() - TokenRequest.size() - 1);
        if (!isUsableToken(token))
            return std::nullopt;
        return token;
    }

    void hangUp()
    {
        m_done = true;
        m_notifier->setEnabled(false);
        deleteLater();
    }

    int m_fd;
    RaiseListener &m_listener;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_request;
    bool m_done = false;
};

bool RaiseListener::isUsableToken(QByteArrayView token)
{
    if (token.isEmpty() || token.size() > MaxTokenBytes)
        return false;
    for (const char c : token) {
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

QByteArray RaiseListener::requestFor(QByteArrayView token)
{
    if (token.isEmpty())
        return Request.toByteArray();
    return TokenRequest.toByteArray() + token.toByteArray() + '\n';
}

RaiseListener::RaiseListener(uid_t alsoTrusted, QObject *parent)
    : QObject(parent), m_alsoTrusted(alsoTrusted)
{
}

RaiseListener::~RaiseListener()
{
    // The callers close their own sockets; they must go before the count they keep.
    qDeleteAll(findChildren<Caller *>(Qt::FindDirectChildrenOnly));
    if (m_fd >= 0)
        ::close(m_fd);
}

int RaiseListener::listen(QByteArrayView name)
{
    m_fd = AbstractSocket::listenOn(name);
    if (m_fd < 0)
        return errno;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RaiseListener::acceptCallers);
    return 0;
}

void RaiseListener::acceptCallers()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or memory: the caller stays queued, and asking again at
                // once would only spin.
                m_notifier->setEnabled(false);
                QTimer::singleShot(AcceptPauseMs, this, [this] { m_notifier->setEnabled(true); });
            }
            return;
        }
        if (m_callers >= MaxCallers || !AbstractSocket::peerIsTrusted(fd, m_alsoTrusted)) {
            ::close(fd);
            continue;
        }
        new Caller(fd, *this);
    }
}

#include "raiselistener.moc"
