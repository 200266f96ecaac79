#include "highscoresync.h"

#include "highscorereader.h"

#include <QBuffer>
#include <optional>

void HighScoreSync::loaded(const HighScoreTable &table)
{
    m_onDisk = table;
    m_unsaved.clear();
}

void HighScoreSync::entered(const QString &name, int score)
{
    m_unsaved.append({name, score});
}

HighScoreSync::Refresh HighScoreSync::refresh(HighScoreFile &file, HighScoreTable &table)
{
    Refresh refresh;
    HighScoreTable base = m_onDisk;
    // Only a file that can be read is a table to enter into. One that has gone, or cannot be
    // opened at all (the save will then say why), leaves the table as this run knows it.
    HighScoreTable now;
    if (const std::optional<HighScoreFile::LoadResult> read = file.reload(now)) {
        // The content is compared, not the time stamp: a restore or a copy can keep the old
        // time, and a write in the same clock tick as ours leaves it unchanged.
        if (!(now == m_onDisk)) {
            // Remembered as the file's table from now on, so the same change is taken in (and
            // a fault in it told) once, however often the file is read again.
            m_onDisk = now;
            base = now;
            refresh.changed = true;
            refresh.problem = read->problem;
        }
    }
    // Built afresh each time from what it stands on, so a save that failed after entering into
    // a changed file leaves nothing of that file behind when it changes back.
    for (const Result &result : m_unsaved)
        base.enter(base.placeFor(result.score), result.name, result.score);
    table = base;
    return refresh;
}

void HighScoreSync::afterSave(const SaveResult &result)
{
    if (!result.saved())
        return;
    // Remembered as it reads back (a name's outer blanks do not survive the file), so our own
    // save never looks like someone else's change.
    QByteArray written = result.written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::ReadOnly);
    HighScoreReader::read(buffer, m_onDisk);
    m_unsaved.clear();
}
