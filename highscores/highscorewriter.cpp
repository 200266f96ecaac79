#include "highscorewriter.h"

#include "checkedsavefile.h"

#include <QFile>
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

namespace {

// What the link at `path` points to, read from the link itself and taken relative to the folder
// as `path` names it. QFileInfo::symLinkTarget() would make it absolute through Qt's name of the
// folder, which turns bytes that are not UTF-8 into replacement characters. Links of links are
// followed as the system follows them. `path` itself when it is no link.
QByteArray linkTarget(const QString &path)
{
    QByteArray at = QFile::encodeName(path);
    for (int hops = 0; hops < 40; ++hops) {
        QByteArray to(256, Qt::Uninitialized);
        ssize_t n;
        while ((n = ::readlink(at.constData(), to.data(), size_t(to.size()))) == to.size())
            to.resize(to.size() * 2);
        if (n <= 0)
            break;
        to.truncate(n);
        if (!to.startsWith('/')) {
            const qsizetype slash = at.lastIndexOf('/');
            if (slash >= 0)
                to.prepend(at.left(slash + 1));
        }
        at = to;
    }
    return at;
}

} // namespace

int replace(const QString &path, QByteArrayView bytes)
{
    // Like QSaveFile: a link is followed, so the file it points to is the one replaced.
    const QByteArray target = linkTarget(path);
    struct stat status;
    const bool exists = ::stat(target.constData(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode))
        return EISDIR;
    // A file the user made read-only stays so, even though the folder would let us replace it.
    if (exists && ::access(target.constData(), W_OK) != 0)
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
    // Leftovers are looked for by Qt's names, which hold only names that are UTF-8; elsewhere
    // they stay, as they do harm to no save.
    const QString named = QFile::decodeName(target);
    if (QFile::encodeName(named) == target)
        CheckedSaveFile::removeLeftovers(named);
    return 0;
}

} // namespace HighScoreWriter
