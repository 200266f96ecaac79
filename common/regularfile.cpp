/*
 * Both public openers go through open(), which opens relative to a folder descriptor or the
 * working directory and checks what it got with fstat(). The descriptor is kept only for a regular
 * file. Every failure leaves m_fd at -1, with the errno or m_notRegular set.
 */
#include "regularfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

RegularFile RegularFile::openForReading(const QString &path, Links links)
{
    return open(AT_FDCWD, QFile::encodeName(path).constData(),
                links == Links::Refuse ? O_NOFOLLOW : 0);
}

RegularFile RegularFile::openForReading(int folderFd, const QByteArray &name)
{
    return open(folderFd, name.constData(), O_NOFOLLOW);
}

RegularFile RegularFile::open(int folderFd, const char *path, int flags)
{
    RegularFile file;
    // With O_NOFOLLOW, a final symbolic link makes openat fail with an errno instead of being
    // opened.
    const int fd = ::openat(folderFd, path, flags | O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        file.m_error = errno;
        return file;
    }
    if (::fstat(fd, &file.m_status) != 0) {
        file.m_error = errno;
        ::close(fd);
        return file;
    }
    if (!S_ISREG(file.m_status.st_mode)) {
        file.m_notRegular = true;
        ::close(fd);
        return file;
    }
    file.m_fd = fd;
    return file;
}

// The source is left with -1, so its destructor does not close the descriptor that was taken.
RegularFile::RegularFile(RegularFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error), m_notRegular(other.m_notRegular),
      m_status(other.m_status)
{
}

RegularFile &RegularFile::operator=(RegularFile &&other) noexcept
{
    // Without this check, self-assignment would close the very descriptor it is about to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
        m_notRegular = other.m_notRegular;
        m_status = other.m_status;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
