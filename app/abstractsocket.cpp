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
    if (name.isEmpty() || name.size() + 1 > qsizetype(sizeof addr.sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(addr.sun_path + 1, name.data(), size_t(name.size()));
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    return true;
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

int closeWithErrno(int fd)
{
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

int listenOn(QByteArrayView name)
{
    sockaddr_un addr;
    socklen_t length;
    if (!address(name, addr, length))
        return -1;
    const int fd = newSocket();
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), length) != 0 ||
        ::listen(fd, Backlog) != 0)
        return closeWithErrno(fd);
    return fd;
}

int connectTo(QByteArrayView name)
{
    sockaddr_un addr;
    socklen_t length;
    if (!address(name, addr, length))
        return -1;
    const int fd = newSocket();
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), length) != 0)
        return closeWithErrno(fd);
    return fd;
}

bool peerIsThisUser(int fd)
{
    ucred credentials = {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == ::geteuid();
}

} // namespace AbstractSocket
