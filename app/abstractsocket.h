#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <sys/types.h>

// Unix stream sockets in Linux's abstract namespace: the name is no file, so no folder, no
// environment variable and no leftover socket file decides where two starts meet. Anyone on the
// machine could use a name, so both ends check who the other is.
namespace AbstractSocket {

// Both return a non-blocking descriptor, or -1 with errno set.
int listenOn(QByteArrayView name);
// Connecting never waits: no one listening gives ECONNREFUSED, a full queue EAGAIN.
int connectTo(QByteArrayView name);

// Whether the process at the other end runs as this process's user, as root (who may do all
// anyway), or as alsoTrusted. For a connected socket that is the user who made the listening
// socket.
bool peerIsTrusted(int fd, uid_t alsoTrusted);

enum class Received
{
    More,   // the rest has not arrived yet: ask again when the socket is readable
    Whole,  // message holds length bytes
    Broken, // the other end hung up or failed, or sent more than length bytes
};
// Adds to message what has arrived, without waiting, until it holds length bytes.
Received receive(int fd, QByteArray &message, qsizetype length);

} // namespace AbstractSocket
