#pragma once

#include <QByteArray>
#include <QString>

// What one save of the table did, told once and whole: the log reads its problem, the window tells
// the player from its stage, error and file name, and HighScoreSync reads what the file now holds.
struct SaveResult
{
    enum class Stage
    {
        None,   // saved
        Backup, // the faulty old file could not be kept first, so nothing was replaced
        Write   // the new file could not be written; the old one is left as it was
    };
    // Why a save failed, beyond what errno can say.
    static constexpr int ReadFailed = -1; // the old file could not be read for its backup
    static constexpr int NotRegular = -2; // the old file is a directory, pipe or device

    QString fileName;           // the file's own name, as the player knows it
    bool existedBefore = false; // there was a file, which a failed save left as it was
    Stage failedAt = Stage::None;
    int error = 0;      // errno, or one of the codes above
    QString problem;    // why it failed, in English for the log; empty after a success
    QString backup;     // the backup made of a faulty file first, empty if none
    QByteArray written; // what the file holds after a success

    bool saved() const { return failedAt == Stage::None; }
};
