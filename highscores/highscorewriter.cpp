#include "highscorewriter.h"

#include "checkedsavefile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace HighScoreWriter {

QByteArray toBytes(const HighScoreTable &table)
{
    QByteArray bytes;
    // The reader drops one byte-order mark, so a first name that itself starts with U+FEFF needs
    // one in front of it to come back whole.
    if (table.name(0).startsWith(QChar(0xFEFF)))
        bytes += "\xEF\xBB\xBF";
    for (int i = 0; i < HighScoreTable::Size; ++i) {
        QString name = table.name(i);
        name.replace(QLatin1Char('\n'), QLatin1Char(' '));
        bytes += name.toUtf8() + "\r\n";
    }
    for (int i = 0; i < HighScoreTable::Size; ++i)
        bytes += HighScoreTable::scoreText(table.score(i)).toUtf8() + "\r\n";
    return bytes;
}

int replace(const QString &path, QByteArrayView bytes)
{
    // Like QSaveFile: a link is followed, so the file it points to is the one replaced.
    const QFileInfo info(path);
    const QString target =
        info.isSymLink() && !info.symLinkTarget().isEmpty() ? info.symLinkTarget() : path;
    struct stat status;
    const bool exists = ::stat(QFile::encodeName(target).constData(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode))
        return EISDIR;
    // A file the user made read-only stays so, even though the folder would let us replace it.
    if (exists && ::access(QFile::encodeName(target).constData(), W_OK) != 0)
        return errno;

    CheckedSaveFile file(target);
    if (const int error = file.create(exists ? &status : nullptr))
        return error;
    if (const int error = file.write(bytes))
        return error;
    if (const int error = file.sync())
        return error;
    if (const int error = file.replace(target))
        return error;
    CheckedSaveFile::removeLeftovers(target);
    return 0;
}

} // namespace HighScoreWriter
