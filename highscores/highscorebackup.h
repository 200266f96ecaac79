#pragma once

#include <QString>

// A file that did not read as a full table is copied to a backup of its own before a save replaces
// it: "<path>.bak", or "<path>.bak.1", ".bak.2", ... when that name is taken. A file that holds
// just what the newest backup holds is not copied again, so saves that keep failing cannot pile
// up copies of it; an older backup is never replaced.
namespace HighScoreBackup {

struct Outcome
{
    QString made;  // the backup made; empty when none was needed or it failed
    int error = 0; // 0, or errno or one of SaveResult's codes when it failed
    QString why;   // after a failure, why, in English for the log
};

Outcome keep(const QString &path);

} // namespace HighScoreBackup
