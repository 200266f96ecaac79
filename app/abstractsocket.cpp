/*
 * Makes Unix stream sockets in Linux's abstract namespace. address() puts the name after a leading
 * zero byte, and socketAt() opens a non-blocking, close-on-exec socket and passes it to a
 * bind-and-listen step or a connect step. On failure the socket is closed again and errno is kept.
 * Peers are judged by the user id the kernel reports, and receive() builds a fixed-length message
 * over several calls while the caller keeps the partial message between them.
 */
#include "abstractsocket.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace AbstractSocket {

namespace {

constexpr int Backlog = 16;

// The name follows a leading zero byte and is not ended by one; the length counts it exactly.
bool address(QByteArrayView name, sockaddr_un &addr, socklen_t &length)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    // One byte of sun_path is the leading zero, so with Linux's 108-byte sun_path a 107-byte name
    // fits and a 108-byte one gets ENAMETOOLONG.
    if (name.isEmpty() || name.size() + 1 > qsizetype(sizeof addr.sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(addr.sun_path + 1, name.data(), size_t(name.size()));
    // The length counts the family field, the zero byte and the name, with no terminator: a 5-byte
    // name gives offsetof(sun_path) + 6.
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    return true;
}

// A new socket that use() has bound or connected to the name, or -1 with errno set.
int socketAt(QByteArrayView name, bool (*use)(int fd, const sockaddr *addr, socklen_t length))
{
    sockaddr_un addr;
    socklen_t length;
    if (!address(name, addr, length))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (!use(fd, reinterpret_cast<const sockaddr *>(&addr), length)) {
        // close() may overwrite errno, so the bind or connect error is saved and restored.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

int listenOn(QByteArrayView name)
{
    return socketAt(name, [](int fd, const sockaddr *addr, socklen_t length) {
        return ::bind(fd, addr, length) == 0 && ::listen(fd, Backlog) == 0;
    });
}

int connectTo(QByteArrayView name)
{
    return socketAt(name, [](int fd, const sockaddr *addr, socklen_t length) {
        return ::connect(fd, addr, length) == 0;
    });
}

bool peerIsTrusted(int fd, uid_t alsoTrusted)
{
    ucred credentials = {};
    socklen_t size = sizeof credentials;
    // A short credentials answer counts as untrusted.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid() || credentials.uid == 0 || credentials.uid == alsoTrusted;
}

Received receive(int fd, QByteArray &message, qsizetype length)
{
    char bytes[16];
    for (;;) {
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Received::More;
        // Zero bytes read means the peer hung up; a chunk that would pass length is refused, not
        // trimmed.
        if (n <= 0 || message.size() + n > length)
            return Received::Broken;
        message.append(bytes, n);
        if (message.size() == length)
            return Received::Whole;
    }
}

} // namespace AbstractSocket
