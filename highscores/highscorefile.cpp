/*
 * Carries one table between its file and memory. read() opens and checks the file once and fills
 * the table through HighScoreReader; load() and reload() turn any problem it reports into a
 * pending backup; save() first has HighScoreBackup keep the old file, then writes through
 * HighScoreWriter. The pending flag is cleared only after a backup succeeds, so a failed backup
 * stops that save and is tried again by the next one.
 */
#include "highscorefile.h"

#include "diagnostics.h"
#include "highscorebackup.h"
#include "highscorereader.h"
#include "highscorewriter.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

HighScoreFile::HighScoreFile(QString path) : m_path(std::move(path)) {}

HighScoreFile::Read HighScoreFile::read(HighScoreTable &table) const
{
    // Cleared first, so a missing or unreadable file leaves the empty table.
    table = HighScoreTable();
    const QFileInfo info(m_path);
    if (!info.exists())
        return {{false, {}}, false};

    Read got{{true, {}}, false};
    QString &problem = got.result.problem;
    QFile file(m_path);
    if (info.isDir())
        problem = QStringLiteral("it is a directory");
    else if (!info.isFile()) // a pipe or a device could block or never end
        problem = QStringLiteral("it is not a regular file");
    else if (!file.open(QIODevice::ReadOnly))
        problem = QStringLiteral("cannot be read: %1").arg(file.errorString());
    else {
        // Set only for a regular file that opened; reload() takes the table only then.
        got.opened = true;
        problem = HighScoreReader::read(file, table);
    }
    return got;
}

HighScoreFile::LoadResult HighScoreFile::load(HighScoreTable &table)
{
    const Read loaded = read(table);
    m_backupPending = !loaded.result.problem.isEmpty();
    return loaded.result;
}

std::optional<HighScoreFile::LoadResult> HighScoreFile::reload(HighScoreTable &table)
{
    // Read into a separate table so a file that cannot be opened leaves the caller's table
    // untouched.
    HighScoreTable fresh;
    const Read loaded = read(fresh);
    if (!loaded.opened)
        return std::nullopt;
    table = fresh;
    m_backupPending = !loaded.result.problem.isEmpty();
    return loaded.result;
}

SaveResult HighScoreFile::save(const HighScoreTable &table)
{
    const QFileInfo before(m_path);
    SaveResult result;
    result.fileName = before.fileName();
    result.existedBefore = before.isFile();
    if (m_backupPending) {
        const HighScoreBackup::Outcome backup = HighScoreBackup::keep(m_path);
        if (backup.error != 0) {
            result.failedAt = SaveResult::Stage::Backup;
            result.error = backup.error;
            result.problem =
                QStringLiteral("cannot keep the old %1 as a backup: %2").arg(m_path, backup.why);
            return result;
        }
        result.backup = backup.made;
        m_backupPending = false;
    }

    QByteArray bytes = HighScoreWriter::toBytes(table);
    if (const int error = HighScoreWriter::replace(m_path, bytes)) {
        result.failedAt = SaveResult::Stage::Write;
        result.error = error;
        result.problem =
            QStringLiteral("cannot save %1: %2").arg(m_path, Diagnostics::systemError(error));
        return result;
    }
    // Kept only on success, so the caller can read back exactly what the file now holds.
    result.written = std::move(bytes);
    return result;
}
