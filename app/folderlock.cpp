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

QString openError(int error)
{
    if (error == EISDIR)
        return QStringLiteral("a folder has that name");
    if (error == ELOOP)
        return QStringLiteral("it is a symbolic link");
    return Diagnostics::systemError(error);
}

// Why the open file cannot be the lock, whoever owns it; empty when it can.
QString notPlainFile(const struct stat &status)
{
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("it is not a regular file");
    // A second name (a hard link) may be the player's table: never write over it.
    if (status.st_nlink != 1)
        return QStringLiteral("it has another name (a hard link)");
    return {};
}

} // namespace

FolderLock::FolderLock(const QByteArray &folder)
    : m_path(folder.endsWith('/') ? folder + FileName : folder + '/' + FileName),
      m_owner(FolderOwner::of(folder))
{
}

FolderLock::~FolderLock()
{
    // Removed while still held, and only if the name still names our file.
    if (m_taken && namesOpenFile())
        ::unlink(m_path.constData());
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

FolderLock::Opened FolderLock::refuse(const QString &why)
{
    unusable(why);
    return Opened::Unusable;
}

bool FolderLock::namesOpenFile() const
{
    struct stat byName, byFd;
    return ::lstat(m_path.constData(), &byName) == 0 && ::fstat(m_fd, &byFd) == 0 &&
           sameFile(byName, byFd);
}

FolderLock::State FolderLock::take()
{
    if (m_taken)
        return State::Taken;
    // A file still open from an attempt before is locked again, not opened again.
    for (int attempt = 0; attempt < OpenTries; ++attempt) {
        const Opened opened = m_fd < 0 ? openFile() : Opened::Fit;
        if (opened == Opened::Unusable)
            return State::Unusable;
        if (opened == Opened::Replaced)
            continue;
        if (const std::optional<State> state = lock())
            return *state;
    }
    return State::Held;
}

FolderLock::Opened FolderLock::openFile()
{
    // Not through a link, and without waiting on whatever else may have the name.
    m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return refuse(openError(errno));
    struct stat status;
    if (::fstat(m_fd, &status) != 0)
        return refuse(Diagnostics::systemError(errno));
    if (const QString why = notPlainFile(status); !why.isEmpty())
        return refuse(why);
    giveToFolderOwner(status);
    // Another user's file is no proof of a game of ours, and its owner could hold it; but the
    // folder owner's lock is the one root must meet there.
    if (!m_owner.trusts(status))
        return refuse(QStringLiteral("it belongs to another user"));
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return replaceShared();
    // Only the player may open it for writing, so only the player can lock it.
    if ((status.st_mode & 07777) != 0600 && ::fchmod(m_fd, 0600) != 0)
        return refuse(Diagnostics::systemError(errno));
    return Opened::Fit;
}

void FolderLock::giveToFolderOwner(struct stat &status) const
{
    if (status.st_uid == 0 && status.st_size == 0 && m_owner.give(m_fd) == 0)
        ::fstat(m_fd, &status);
}

FolderLock::Opened FolderLock::replaceShared()
{
    if (namesOpenFile() && ::unlink(m_path.constData()) != 0)
        return refuse(QStringLiteral("others may write it and it cannot be replaced"));
    close();
    return Opened::Replaced;
}

std::optional<FolderLock::State> FolderLock::lock()
{
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0)
        return refused(errno);
    // The file was removed by a game that has just ended: the name is opened again.
    if (!namesOpenFile()) {
        close();
        return std::nullopt;
    }
    m_taken = true;
    return State::Taken;
}

std::optional<FolderLock::State> FolderLock::refused(int error)
{
    if (error != EAGAIN && error != EACCES)
        return unusable(Diagnostics::systemError(error)); // ENOLCK: a file system without locks
    // A game takes only write locks. A read lock is some other program's, which must not keep
    // the player from playing; it may have opened the file before it was made private.
    struct flock holder = wholeFile(F_WRLCK);
    if (::fcntl(m_fd, F_OFD_GETLK, &holder) == 0) {
        if (holder.l_type == F_RDLCK)
            return unusable(QStringLiteral("another program holds a read lock on it"));
        if (holder.l_type == F_UNLCK)
            return std::nullopt; // let go meanwhile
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
