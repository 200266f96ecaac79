/*
 * Keeps the cache folder of rendered tunes and reaches it only through the one descriptor that
 * open returns, so every later call works relative to it with openat, renameat and unlinkat. An
 * entry is first written under a dot-named temporary name from createTemporary, which is locked
 * while it is written, and place then renames it to its digest name. find opens an entry and
 * checks its owner, and touch moves the entry's modification time to now. prune keeps the Kept
 * entries with the newest modification times and deletes temporaries that no writer still locks.
 */
#include "tunecache.h"

#include "diagnostics.h"
#include "folderowner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Changes whenever what an entry holds, or how it is made, changes: older entries then no
// longer match and are pruned in time.
constexpr char FormatVersion[] = "kvikkari tune cache 1";
constexpr char Prefix[] = "tune-";
constexpr char Suffix[] = ".flac";
// A SHA-256 digest is 32 bytes, which is 64 characters in hex.
constexpr int DigestChars = 64;
constexpr int TemporaryChars = 6;

// An entry name is 5 + 64 + 5 = 74 characters long, and its digest may hold only the lowercase hex
// that toHex writes.
bool isEntryName(const char *name)
{
    const QByteArray n(name);
    if (n.size() != int(sizeof Prefix - 1) + DigestChars + int(sizeof Suffix - 1) ||
        !n.startsWith(Prefix) || !n.endsWith(Suffix))
        return false;
    const QByteArray digest = n.mid(sizeof Prefix - 1, DigestChars);
    return std::all_of(digest.cbegin(), digest.cend(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "." + entry + "." + random letters.
bool isTemporaryName(const char *name)
{
    // For a 74-character entry the name is 1 + 74 + 1 + 6 = 82 characters: mid(1, 82 - 8) takes
    // back the entry, and n[75] must be the dot before the letters; the size check keeps that
    // length positive.
    const QByteArray n(name);
    return n.startsWith('.') && n.size() > 2 + TemporaryChars &&
           isEntryName(n.mid(1, n.size() - 2 - TemporaryChars).constData()) &&
           n[n.size() - 1 - TemporaryChars] == '.';
}

// Why a folder (name in the folder at at) did not open. Opened without following links, a link
// in a folder's place says "not a folder".
QString openError(int at, const char *name, int error)
{
    // With O_NOFOLLOW a link gives ELOOP, but with O_DIRECTORY it can give ENOTDIR as well, so an
    // lstat-style fstatat decides which case it is.
    struct stat status;
    if (error == ELOOP ||
        (error == ENOTDIR && ::fstatat(at, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(status.st_mode)))
        return QStringLiteral("it is a symbolic link");
    return Diagnostics::systemError(error);
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/a/b" gives "/a"; a path whose only slash is at the start, or that has none, gives "/".
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

std::shared_ptr<TuneCache> TuneCache::open(const QString &base, QString *why)
{
    const QByteArray basePath = QFile::encodeName(base);
    // Root working in a player's home never follows a link there; the player's own game
    // follows the player's links as any program does.
    const int folderFlags =
        O_RDONLY | O_DIRECTORY | O_CLOEXEC | (::geteuid() == 0 ? O_NOFOLLOW : 0);
    int baseFd = ::open(basePath.constData(), folderFlags);
    // Only a missing base is made, and only its last component; if the mkdir fails, its errno is
    // the one reported below.
    if (baseFd < 0 && errno == ENOENT && ::mkdir(basePath.constData(), 0700) == 0) {
        // A fresh account has no ~/.cache yet; made by root, it is the player's.
        baseFd = ::open(basePath.constData(), folderFlags);
        if (baseFd >= 0)
            FolderOwner::of(parentOf(basePath)).give(baseFd);
    }
    if (baseFd < 0) {
        *why = QStringLiteral("cannot open %1: %2")
                   .arg(base, openError(AT_FDCWD, basePath.constData(), errno));
        return nullptr;
    }
    const QString path = base + QStringLiteral("/kvikkari");
    // Each errno is saved straight after its call, because the calls that follow overwrite it.
    const bool made = ::mkdirat(baseFd, "kvikkari", 0700) == 0;
    const int madeError = errno;
    const int fd = ::openat(baseFd, "kvikkari", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int openedError = errno;
    // Read before baseFd is closed, since it is needed both to give the new folder away and to
    // check its owner.
    const FolderOwner baseOwner = FolderOwner::of(baseFd);
    if (fd < 0) {
        *why = QStringLiteral("cannot open %1: %2")
                   .arg(path, openError(baseFd, "kvikkari",
                                        !made && madeError != EEXIST ? madeError : openedError));
        ::close(baseFd);
        return nullptr;
    }
    ::close(baseFd);
    // Only a folder made just now is given away; an existing one keeps its owner.
    if (made)
        baseOwner.give(fd);
    struct stat status;
    // The folder is refused when base's owner does not trust its status, even when it was opened.
    if (::fstat(fd, &status) != 0 || !baseOwner.trusts(status)) {
        ::close(fd);
        *why = QStringLiteral("%1 belongs to another user").arg(path);
        return nullptr;
    }
    return std::shared_ptr<TuneCache>(new TuneCache(fd, path));
}

TuneCache::~TuneCache()
{
    ::close(m_fd);
}

QByteArray TuneCache::entryName(const QByteArray &tune, const QByteArray &soundFontPath,
                                const struct stat &soundFont, int rate, const QByteArray &synthesis)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Every field is length-prefixed or ends in a newline, so tune "ab" with path "c" hashes
    // differently from "a" with "bc".
    const auto number = [&hash](qint64 n) { hash.addData(QByteArray::number(n) + '\n'); };
    const auto bytes = [&](const QByteArray &b) {
        number(b.size());
        hash.addData(b);
    };
    bytes(FormatVersion);
    bytes(tune);
    bytes(soundFontPath);
    number(soundFont.st_size);
    // The change time moves on any write or metadata change, so a replaced soundfont of the same
    // size still gives a new name.
    number(soundFont.st_ctim.tv_sec);
    number(soundFont.st_ctim.tv_nsec);
    number(rate);
    bytes(synthesis);
    return Prefix + hash.result().toHex() + Suffix;
}

std::optional<RegularFile> TuneCache::find(const QByteArray &name, QString *problem) const
{
    // Cleared first, so an empty problem together with no file means that nothing is there.
    problem->clear();
    RegularFile file = RegularFile::openForReading(m_fd, name);
    if (file.isOpen()) {
        if (FolderOwner::of(m_fd).trusts(file.status()))
            return file;
        *problem = QStringLiteral("another user's file");
    } else if (file.notRegular()) {
        *problem = QStringLiteral("not a regular file");
    } else if (file.error() == ELOOP) {
        *problem = QStringLiteral("a symbolic link");
    } else if (file.error() != ENOENT) {
        *problem = QStringLiteral("unreadable (%1)").arg(Diagnostics::systemError(file.error()));
    }
    return std::nullopt;
}

// A null times argument sets both times to now, and prune sorts by the modification time.
void TuneCache::touch(int fd)
{
    // A read-only cache only loses the order of its entries.
    ::futimens(fd, nullptr);
}

void TuneCache::remove(const QByteArray &name) const
{
    ::unlinkat(m_fd, name.constData(), 0);
}

int TuneCache::createTemporary(const QByteArray &name, QByteArray *temporary, QString *why) const
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Up to 100 names are tried: 6 of 52 letters, and a name that already exists is retried with
    // new letters.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = '.' + name + '.';
        for (int i = 0; i < TemporaryChars; ++i)
            candidate += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const int fd = ::openat(m_fd, candidate.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            *why = Diagnostics::systemError(errno);
            return -1;
        }
        // Locked while written, so that another game's pruning never takes it for a leftover.
        ::flock(fd, LOCK_EX);
        struct stat status;
        if (::fstat(fd, &status) == 0 && status.st_nlink == 0) {
            ::close(fd); // pruned between its making and its locking
            continue;
        }
        // The file is given away only once it is locked and known to be still linked.
        FolderOwner::of(m_fd).give(fd);
        *temporary = candidate;
        return fd;
    }
    *why = QStringLiteral("no free name for a temporary file");
    return -1;
}

int TuneCache::place(const QByteArray &temporary, const QByteArray &name) const
{
    // renameat replaces an existing entry of that name in one step.
    if (::renameat(m_fd, temporary.constData(), m_fd, name.constData()) != 0)
        return errno;
    // The new name must outlive a power cut as the file does.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

void TuneCache::removeTemporary(const QByteArray &temporary) const
{
    ::unlinkat(m_fd, temporary.constData(), 0);
}

void TuneCache::prune() const
{
    // "." is opened anew because fdopendir takes over its descriptor and closedir closes it, while
    // m_fd must stay open.
    const int listFd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    const FolderOwner owner = FolderOwner::of(m_fd);
    std::vector<std::pair<timespec, QByteArray>> entries;
    while (const dirent *e = ::readdir(dir)) {
        if (isEntryName(e->d_name)) {
            // Only the player's own files; what else is there is left alone.
            struct stat status;
            if (::fstatat(m_fd, e->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(status.st_mode) && owner.trusts(status))
                entries.emplace_back(status.st_mtim, QByteArray(e->d_name));
        } else if (isTemporaryName(e->d_name)) {
            // A game killed while writing left it; one still writing holds its lock.
            const int fd = ::openat(m_fd, e->d_name,
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            struct stat status;
            // The non-blocking lock succeeds only when no writer holds it, and it is released when
            // the file is closed.
            if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                owner.trusts(status) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                ::unlinkat(m_fd, e->d_name, 0);
            if (fd >= 0)
                ::close(fd);
        }
    }
    ::closedir(dir);
    // Newest first, by seconds and then nanoseconds.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return std::tie(a.first.tv_sec, a.first.tv_nsec) >
               std::tie(b.first.tv_sec, b.first.tv_nsec);
    });
    // With 5 entries and Kept at 3, entries 3 and 4, the two oldest, are deleted.
    for (size_t i = Kept; i < entries.size(); ++i)
        ::unlinkat(m_fd, entries[i].second.constData(), 0);
}
