#pragma once

#include "highscorefile.h"
#include "highscoretable.h"
#include "saveresult.h"

#include <QList>
#include <QString>

// Keeps a save from writing back a table the file no longer holds (a restore from a backup, a hand
// edit, another copy of the game writing through a link). It remembers the table as the file held
// it when it was last read or saved, and this run's results not yet saved. Before a save, before
// a result is judged and whenever the table is shown, the file is read again: when its table is
// no longer the remembered one, the table starts from the file's and the unsaved results enter it
// again, each by the usual entry rule.
class HighScoreSync
{
public:
    // The table just loaded from the file.
    void loaded(const HighScoreTable &table);
    // A result of this run, already entered in the table in memory; `name` as stored there.
    void entered(const QString &name, int score);

    struct Refresh
    {
        bool changed = false; // `table` now holds the file's table and the unsaved results
        QString problem;      // what the file, read again, did not hold as a full table
    };
    // Call right before saving `table` to `file`, judging a result against it or showing it;
    // `table` becomes the remembered table, or the file's when it has changed (which is then
    // remembered), with the unsaved results entered. A file that has gone or cannot
    // be opened is no table to enter into: the remembered one is used, so nothing is lost. The
    // file is loaded again for this (HighScoreFile::reload), so it knows afresh whether it must
    // be kept as a backup before the save replaces it.
    Refresh refresh(HighScoreFile &file, HighScoreTable &table);
    // After the save: a successful one makes what the file now holds the remembered table and
    // this run's results saved; after a failed one they wait for the next save.
    void afterSave(const SaveResult &result);

private:
    struct Result
    {
        QString name;
        int score = 0;
    };
    HighScoreTable m_onDisk;
    QList<Result> m_unsaved;
};
