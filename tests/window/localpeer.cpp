// Plays the part of another program on the machine, for the tests of how two starts meet.
// Usage: localpeer ask <name>       connects to the abstract socket <name>, sends "raise" and
//                                   prints what comes back within 2 s; status 3 if no one listens
//        localpeer answer <name>    listens on <name> and answers "ok" to everyone until killed
//        localpeer readlock <file>  holds a read lock on <file> until killed
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

socklen_t address(const char *name, sockaddr_un &addr)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    const size_t length = std::strlen(name);
    std::memcpy(addr.sun_path + 1, name, length);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

int ask(const char *name)
{
    sockaddr_un addr;
    const socklen_t length = address(name, addr);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), length) != 0) {
        std::printf("nobody: %s\n", std::strerror(errno));
        return 3;
    }
    // A hang-up before the request is all sent is no answer either.
    [[maybe_unused]] const ssize_t sent = send(fd, "raise\n", 6, MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    char answer[64] = {};
    if (poll(&p, 1, 2000) == 1 && read(fd, answer, sizeof answer - 1) > 0)
        std::printf("answer: %s", answer);
    else
        std::printf("no answer\n");
    return 0;
}

int answer(const char *name)
{
    sockaddr_un addr;
    const socklen_t length = address(name, addr);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), length) != 0 || listen(fd, 8) != 0) {
        std::printf("cannot listen: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    for (;;) {
        const int caller = accept(fd, nullptr, nullptr);
        if (caller < 0)
            continue;
        if (send(caller, "ok\n", 3, MSG_NOSIGNAL) == 3)
            std::printf("answered\n");
        std::fflush(stdout);
        close(caller);
    }
}

int readLock(const char *path)
{
    const int fd = open(path, O_RDONLY);
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        std::printf("cannot lock: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    for (;;)
        pause();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "ask") == 0)
        return ask(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "answer") == 0)
        return answer(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "readlock") == 0)
        return readLock(argv[2]);
    std::fprintf(stderr, "usage: localpeer ask|answer <name> | localpeer readlock <file>\n");
    return 2;
}
