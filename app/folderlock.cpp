#include "folderlock.h"

#include "diagnostics.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A game that has just ended removes the file while still holding it; a start that opened the
// old file in that moment locks a file nobody will find, so it opens the name again.
constexpr int OpenTries = 3;

struct flock wholeFile(short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

FolderLock::FolderLock(const QByteArray &folder)
    : m_path(folder.endsWith('/') ? folder + FileName : folder + '/' + FileName)
{
    struct stat status;
    if (::stat(folder.constData(), &status) == 0) {
        m_folderOwner = status.st_uid;
        m_folderGroup = status.st_gid;
    }
}

bool FolderLock::ownedRight(const struct stat &status) const
{
    return status.st_uid == ::geteuid() ||
           (::geteuid() == 0 && m_folderOwner != uid_t(-1) && status.st_uid == m_folderOwner);
}

FolderLock::~FolderLock()
{
    if (m_taken) {
        // Removed while still held, and only if the name still names our file.
        const QByteArray &path = m_path;
        struct stat byName, byFd;
        if (::lstat(path.constData(), &byName) == 0 && ::fstat(m_fd, &byFd) == 0 &&
            sameFile(byName, byFd))
            ::unlink(path.constData());
    }
    close();
}

void FolderLock::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_taken = false;
}

FolderLock::State FolderLock::unusable(const QString &why)
{
    close();
    m_problem = why;
    return State::Unusable;
}

FolderLock::State FolderLock::take()
{
    if (m_taken)
        return State::Taken;
    const QByteArray &path = m_path;
    for (int attempt = 0; attempt < OpenTries; ++attempt) {
        if (m_fd < 0) {
            // Not through a link, and without waiting on whatever else may have the name.
            m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0600);
            if (m_fd < 0) {
                const int error = errno;
                if (error == EISDIR)
                    return unusable(QStringLiteral("a folder has that name"));
                if (error == ELOOP)
                    return unusable(QStringLiteral("it is a symbolic link"));
                return unusable(Diagnostics::systemError(error));
            }
            struct stat status;
            if (::fstat(m_fd, &status) != 0)
                return unusable(Diagnostics::systemError(errno));
            if (!S_ISREG(status.st_mode))
                return unusable(QStringLiteral("it is not a regular file"));
            // A second name (a hard link) may be the player's table: never write over it.
            if (status.st_nlink != 1)
                return unusable(QStringLiteral("it has another name (a hard link)"));
            // Root in a player's folder: a new lock file is the player's, so that the player's
            // own starts can open it, meet this game there and never play beside it.
            if (status.st_uid == 0 && ::geteuid() == 0 && m_folderOwner != uid_t(-1) &&
                m_folderOwner != 0 && status.st_size == 0 &&
                ::fchown(m_fd, m_folderOwner, m_folderGroup) == 0)
                status.st_uid = m_folderOwner;
            // Another user's file is no proof of a game of ours, and its owner could hold it;
            // but the folder owner's lock is the one root must meet there.
            if (!ownedRight(status))
                return unusable(QStringLiteral("it belongs to another user"));
            // A file others could write may already be open in another user's hands, who could
            // then hold the lock: a new file of the player's own replaces it.
            if (status.st_mode & (S_IWGRP | S_IWOTH)) {
                struct stat byName;
                if (::lstat(path.constData(), &byName) == 0 && sameFile(byName, status) &&
                    ::unlink(path.constData()) != 0)
                    return unusable(
                        QStringLiteral("others may write it and it cannot be replaced"));
                close();
                continue;
            }
            // Only the player may open it for writing, so only the player can lock it.
            if ((status.st_mode & 07777) != 0600 && ::fchmod(m_fd, 0600) != 0)
                return unusable(Diagnostics::systemError(errno));
        }

        struct flock lock = wholeFile(F_WRLCK);
        if (::fcntl(m_fd, F_OFD_SETLK, &lock) == 0) {
            struct stat byName, byFd;
            if (::lstat(path.constData(), &byName) == 0 && ::fstat(m_fd, &byFd) == 0 &&
                sameFile(byName, byFd)) {
                m_taken = true;
                return State::Taken;
            }
            close();
            continue;
        }
        const int error = errno;
        if (error != EAGAIN && error != EACCES)
            return unusable(Diagnostics::systemError(error)); // ENOLCK: a file system without locks
        // A game takes only write locks. A read lock is some other program's, which must not
        // keep the player from playing; it may have opened the file before it was made private.
        struct flock holder = wholeFile(F_WRLCK);
        if (::fcntl(m_fd, F_OFD_GETLK, &holder) == 0) {
            if (holder.l_type == F_RDLCK)
                return unusable(QStringLiteral("another program holds a read lock on it"));
            if (holder.l_type == F_UNLCK)
                continue; // let go meanwhile
        }
        return State::Held;
    }
    return State::Held;
}

bool FolderLock::writeNote(QByteArrayView note)
{
    if (!m_taken)
        return false;
    // Written over the old text first, then cut to length, so a reader never sees an empty file
    // where a note of the right length is about to be.
    const ssize_t written = ::pwrite(m_fd, note.data(), size_t(note.size()), 0);
    return written == note.size() && ::ftruncate(m_fd, note.size()) == 0;
}

QByteArray FolderLock::readNote(int maxBytes) const
{
    if (m_fd < 0 || m_taken)
        return {};
    QByteArray note(maxBytes, Qt::Uninitialized);
    const ssize_t n = ::pread(m_fd, note.data(), size_t(maxBytes), 0);
    note.truncate(n < 0 ? 0 : qsizetype(n));
    return note;
}
