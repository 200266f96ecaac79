/*
 * Sends one request to a running game over a local socket without blocking and reports its answer.
 * send() connects, checks the peer's user and writes the request, returning at once on any
 * failure; otherwise a socket notifier calls read() from the event loop, which emits finished().
 * close() runs before each send and after each result, so an object holds at most one connection.
 */
#include "raiserequest.h"

#include "abstractsocket.h"
#include "raiselistener.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

RaiseRequest::RaiseRequest(uid_t alsoTrusted, QObject *parent)
    : QObject(parent), m_alsoTrusted(alsoTrusted)
{
}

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

std::optional<RaiseRequest::Outcome> RaiseRequest::send(QByteArrayView name, QByteArrayView token)
{
    close();
    m_answer.clear();
    m_fd = AbstractSocket::connectTo(name);
    // A refused or missing name means nobody listens; any other connect failure counts as no
    // answer.
    if (m_fd < 0)
        return errno == ECONNREFUSED || errno == ENOENT ? Outcome::NoOne : Outcome::NoAnswer;
    if (!AbstractSocket::peerIsTrusted(m_fd, m_alsoTrusted)) {
        close();
        return Outcome::Stranger;
    }
    const QByteArray request = RaiseListener::requestFor(token);
    // A short non-blocking write is not retried: the request counts as unanswered.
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
    // The answers differ in length; the game hangs up after the shorter one.
    const qsizetype longest =
        qMax(RaiseListener::Answer.size(), RaiseListener::EndingAnswer.size());
    // While the answer is incomplete, the notifier calls read() again when more bytes arrive.
    if (AbstractSocket::receive(m_fd, m_answer, longest) == AbstractSocket::Received::More)
        return;
    close();
    // A partial or unknown answer yields NoAnswer.
    if (m_answer == RaiseListener::Answer)
        emit finished(Outcome::Raised);
    else if (m_answer == RaiseListener::EndingAnswer)
        emit finished(Outcome::Ending);
    else
        emit finished(Outcome::NoAnswer);
}
