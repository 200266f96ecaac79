#include "raiselistener.h"

#include "abstractsocket.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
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
        const AbstractSocket::Received received =
            AbstractSocket::receive(m_fd, m_request, Request.size());
        if (received == AbstractSocket::Received::More)
            return;
        if (received == AbstractSocket::Received::Whole && m_request == Request) {
            const bool ending = m_listener.m_ending && m_listener.m_ending();
            emit m_listener.raiseRequested();
            const QByteArrayView answer = ending ? EndingAnswer : Answer;
            // The caller waits for this; a full buffer only means it hears nothing.
            [[maybe_unused]] const ssize_t sent =
                ::send(m_fd, answer.data(), size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        hangUp();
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
