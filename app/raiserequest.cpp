#include "raiserequest.h"

#include "abstractsocket.h"
#include "raiselistener.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

RaiseRequest::RaiseRequest(QObject *parent) : QObject(parent) {}

RaiseRequest::~RaiseRequest()
{
    close();
}

void RaiseRequest::close()
{
    // Possibly from inside the notifier's own signal.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
    }
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::optional<RaiseRequest::Outcome> RaiseRequest::send(QByteArrayView name)
{
    close();
    m_answer.clear();
    m_fd = AbstractSocket::connectTo(name);
    if (m_fd < 0)
        return errno == ECONNREFUSED || errno == ENOENT ? Outcome::NoOne : Outcome::NoAnswer;
    if (!AbstractSocket::peerIsThisUser(m_fd)) {
        close();
        return Outcome::Stranger;
    }
    const QByteArrayView request = RaiseListener::Request;
    if (::send(m_fd, request.data(), size_t(request.size()), MSG_NOSIGNAL | MSG_DONTWAIT) !=
        request.size()) {
        close();
        return Outcome::NoAnswer;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RaiseRequest::read);
    return std::nullopt;
}

void RaiseRequest::read()
{
    const QByteArrayView expected = RaiseListener::Answer;
    const AbstractSocket::Received received =
        AbstractSocket::receive(m_fd, m_answer, expected.size());
    if (received == AbstractSocket::Received::More)
        return;
    const bool raised = received == AbstractSocket::Received::Whole && m_answer == expected;
    close();
    emit finished(raised ? Outcome::Raised : Outcome::NoAnswer);
}
