#pragma once

#include <QByteArrayView>

// Unix stream sockets in Linux's abstract namespace: the name is no file, so no folder, no
// environment variable and no leftover socket file decides where two starts meet. Anyone on the
// machine could use a name, so both ends check who the other is.
namespace AbstractSocket {

// Both return a non-blocking descriptor, or -1 with errno set.
int listenOn(QByteArrayView name);
// Connecting never waits: no one listening gives ECONNREFUSED, a full queue EAGAIN.
int connectTo(QByteArrayView name);

// Whether the process at the other end runs as this process's user. For a connected socket
// that is the user who made the listening socket.
bool peerIsThisUser(int fd);

} // namespace AbstractSocket
