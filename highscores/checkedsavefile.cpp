#include "checkedsavefile.h"

#include "folderowner.h"
#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString TempInfix = QStringLiteral(".kesken-");
constexpr int TempRandomChars = 6;
constexpr qsizetype CopyChunk = 64 * 1024;

bool isTempName(const QString &fileName, const QString &prefix)
{
    if (fileName.size() != prefix.size() + TempRandomChars || !fileName.startsWith(prefix))
        return false;
    for (const QChar c : QStringView(fileName).sliced(prefix.size())) {
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

// The owner first: a change of owner clears the set-ID bits the mode may then give back.
int takeLike(int fd, const struct stat *like)
{
    if (!like)
        return 0;
    struct stat own;
    if (::fstat(fd, &own) != 0)
        return errno;
    if ((own.st_uid != like->st_uid || own.st_gid != like->st_gid) &&
        ::fchown(fd, like->st_uid, like->st_gid) != 0) {
        // Only root may give a file away. Anyone else makes the file their own, as any editor
        // does, and keeps the group where they belong to it; for root a failure is a failure.
        if (errno != EPERM || ::geteuid() == 0)
            return errno;
        if (own.st_gid != like->st_gid) {
            [[maybe_unused]] const int ignored = ::fchown(fd, uid_t(-1), like->st_gid);
        }
    }
    if (::fchmod(fd, like->st_mode & 07777) != 0)
        return errno;
    return 0;
}

} // namespace

CheckedSaveFile::CheckedSaveFile(const QString &finalPath)
    : CheckedSaveFile(QFile::encodeName(finalPath))
{
}

CheckedSaveFile::CheckedSaveFile(QByteArray finalPath) : m_finalPath(std::move(finalPath)) {}

namespace {

// The folder of a file as its name gives it: Qt's absolute name of it would lose bytes that are
// not UTF-8.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

CheckedSaveFile::~CheckedSaveFile()
{
    if (m_fd < 0)
        return;
    if (!m_placed)
        ::unlink(m_path.constData());
    ::close(m_fd);
}

int CheckedSaveFile::create(const struct stat *like)
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray path = m_finalPath + TempInfix.toLatin1();
        for (int i = 0; i < TempRandomChars; ++i)
            path += alphabet[QRandomGenerator::global()->bounded(62)];
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        // A lock that cannot be had (some network file systems) only means another save
        // might clean this file away; that save then fails and says so.
        ::flock(fd, LOCK_EX);
        struct stat status;
        if (::fstat(fd, &status) == 0 && status.st_nlink == 0) {
            // Cleaned away between creating and locking it: take a new name.
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_path = path;
        if (!like)
            return FolderOwner::of(folderOf(m_finalPath)).give(fd);
        return takeLike(fd, like);
    }
    return EEXIST;
}

// A short write is followed up until all is written or the system reports why not.
int CheckedSaveFile::write(QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        left -= n;
    }
    return 0;
}

int CheckedSaveFile::copyFrom(int in, bool &readFailed)
{
    readFailed = false;
    QByteArray chunk(CopyChunk, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            readFailed = true;
            return errno;
        }
        if (n == 0)
            return 0;
        if (const int error = write(QByteArrayView(chunk.constData(), n)))
            return error;
    }
}

int CheckedSaveFile::sync()
{
    // EINVAL: the file system cannot sync at all, so there is nothing to wait for.
    if (::fdatasync(m_fd) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

int CheckedSaveFile::replace(const QString &target)
{
    return replace(QFile::encodeName(target));
}

int CheckedSaveFile::replace(const QByteArray &target)
{
    if (::rename(m_path.constData(), target.constData()) != 0)
        return errno;
    placed();
    return 0;
}

int CheckedSaveFile::placeWithoutReplacing(const QString &target)
{
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, m_path.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
        0) {
        placed();
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without RENAME_NOREPLACE: a hard link is just as safe.
    if (::link(m_path.constData(), to.constData()) != 0)
        return errno;
    ::unlink(m_path.constData());
    placed();
    return 0;
}

void CheckedSaveFile::placed()
{
    m_placed = true;
    // The new name must survive a power cut too; not every file system can sync a folder,
    // and the file itself is already safe, so a failure here is no failure of the save.
    const QByteArray folder = folderOf(m_finalPath);
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Only names of our own pattern are looked at, and a file another save still holds locked is left
// alone.
void CheckedSaveFile::removeLeftovers(const QString &finalPath)
{
    const QFileInfo info(finalPath);
    const QString prefix = info.fileName() + TempInfix;
    const QDir folder = info.dir(); // not absoluteDir(): see placed()
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!isTempName(name, prefix))
            continue;
        const QString path = folder.filePath(name);
        const RegularFile file = RegularFile::openForReading(path, RegularFile::Links::Refuse);
        if (file.isOpen() && ::flock(file.fd(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(QFile::encodeName(path).constData());
    }
}
