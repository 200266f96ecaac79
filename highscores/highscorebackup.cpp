#include "highscorebackup.h"

#include "checkedsavefile.h"
#include "diagnostics.h"
#include "regularfile.h"
#include "saveresult.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This many names are tried.
constexpr int MaxBackups = 1000;

QString backupName(const QString &path, int n)
{
    const QString first = path + QStringLiteral(".bak");
    return n == 0 ? first : first + QStringLiteral(".%1").arg(n);
}

// The backup made last, told by its time of change (a name freed by the player is filled again,
// so the numbers do not tell); names that hold no regular file are no backups.
std::optional<QString> newestBackup(const QString &path)
{
    std::optional<QString> newest;
    timespec newestTime{};
    for (int n = 0; n < MaxBackups; ++n) {
        const QString name = backupName(path, n);
        struct stat status;
        if (::lstat(QFile::encodeName(name).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        const timespec &time = status.st_mtim;
        if (!newest || time.tv_sec > newestTime.tv_sec ||
            (time.tv_sec == newestTime.tv_sec && time.tv_nsec >= newestTime.tv_nsec)) {
            newest = name;
            newestTime = time;
        }
    }
    return newest;
}

// As many bytes as there are, up to the buffer's size; fewer only at the end. -1 on an error.
qsizetype readFully(int fd, char *buffer, qsizetype size)
{
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// Whether the open file `in` holds exactly what the file at `path` holds, read from the start.
// Anything that cannot be read counts as a difference.
bool sameBytes(const RegularFile &in, const QString &path)
{
    const RegularFile other = RegularFile::openForReading(path, RegularFile::Links::Refuse);
    if (!other.isOpen() || other.status().st_size != in.status().st_size ||
        ::lseek(in.fd(), 0, SEEK_SET) != 0)
        return false;
    constexpr qsizetype Chunk = 64 * 1024;
    QByteArray mine(Chunk, Qt::Uninitialized);
    QByteArray theirs(Chunk, Qt::Uninitialized);
    for (;;) {
        const qsizetype a = readFully(in.fd(), mine.data(), Chunk);
        const qsizetype b = readFully(other.fd(), theirs.data(), Chunk);
        if (a < 0 || a != b || std::memcmp(mine.constData(), theirs.constData(), size_t(a)) != 0)
            return false;
        if (a < Chunk)
            return true;
    }
}

} // namespace

namespace HighScoreBackup {

Outcome keep(const QString &path)
{
    const auto failed = [](int error, const QString &why) { return Outcome{{}, error, why}; };
    // Links are followed, as the save follows them. Opened without waiting, so that a pipe put
    // in the table's place cannot hang the save.
    const RegularFile in = RegularFile::openForReading(path, RegularFile::Links::Follow);
    if (in.error() == ENOENT)
        return {}; // gone since it was loaded: nothing left to lose
    if (in.notRegular())
        return failed(SaveResult::NotRegular, QStringLiteral("it is not a regular file"));
    if (!in.isOpen())
        return failed(SaveResult::ReadFailed, Diagnostics::systemError(in.error()));
    // Saves that keep failing would otherwise pile up copies of one file.
    if (const std::optional<QString> newest = newestBackup(path); newest && sameBytes(in, *newest))
        return {};
    if (::lseek(in.fd(), 0, SEEK_SET) != 0)
        return failed(SaveResult::ReadFailed, Diagnostics::systemError(errno));

    CheckedSaveFile copy(path);
    if (const int error = copy.create(&in.status()))
        return failed(error, Diagnostics::systemError(error));
    bool readFailed = false;
    if (const int error = copy.copyFrom(in.fd(), readFailed))
        return failed(readFailed ? SaveResult::ReadFailed : error, Diagnostics::systemError(error));
    if (const int error = copy.sync())
        return failed(error, Diagnostics::systemError(error));

    // An older backup may be the only good copy left, so none is ever replaced.
    for (int n = 0; n < MaxBackups; ++n) {
        const QString target = backupName(path, n);
        const int error = copy.placeWithoutReplacing(target);
        if (error == 0)
            return {target, 0, {}};
        if (error != EEXIST)
            return failed(error,
                          QStringLiteral("%1: %2").arg(target, Diagnostics::systemError(error)));
    }
    return failed(EEXIST, QStringLiteral("%1 and the %2 names after it are all taken")
                              .arg(backupName(path, 0))
                              .arg(MaxBackups - 1));
}

} // namespace HighScoreBackup
