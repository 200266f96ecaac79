#include "highscoresync.h"

#include <QBuffer>

void HighScoreSync::loaded(const HighScoreTable &table)
{
    m_onDisk = table;
    m_unsaved.clear();
}

void HighScoreSync::entered(const QString &name, int score)
{
    m_unsaved.append({name, score});
}

HighScoreSync::Refresh HighScoreSync::refresh(HighScoreFile &file, HighScoreTable &table) const
{
    // The content is compared, not the time stamp: a restore or a copy can keep the old time, and
    // a write in the same clock tick as ours leaves it unchanged.
    HighScoreTable now;
    const HighScoreFile::LoadResult read = file.load(now);
    if (!read.exists || now == m_onDisk)
        return {};
    for (const Result &result : m_unsaved)
        now.enter(now.placeFor(result.score), result.name, result.score);
    table = now;
    return {true, read.problem};
}

void HighScoreSync::saved(const HighScoreTable &table)
{
    // Remembered as it reads back (a name's outer blanks do not survive the file), so our own
    // save never looks like someone else's change.
    QByteArray bytes = HighScoreFile::toBytes(table);
    QBuffer written(&bytes);
    written.open(QIODevice::ReadOnly);
    HighScoreFile::read(written, m_onDisk);
    m_unsaved.clear();
}
