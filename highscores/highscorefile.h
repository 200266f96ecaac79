#pragma once

#include "highscoretable.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// The table's file: 20 lines ended by CR LF, the ten names and then the ten scores (" 123 ").
// Reading never trusts the file: it reads at most the 20 lines it needs, with every line capped,
// and tells what it could not read. Writing is atomic and checked at every step, and a file that
// did not read as a full table is copied to a backup of its own before the first save replaces
// it: "<path>.bak", or "<path>.bak.1", ".bak.2", ... when that name is taken. A file that holds
// just what the newest backup holds is not copied again, so saves that keep failing cannot pile
// up copies of it; an older backup is never replaced.
class HighScoreFile
{
public:
    // The table's file in the play folder, opened by its bare name.
    static constexpr char DefaultName[] = "Parhaat.txt";
    static constexpr int Lines = 2 * HighScoreTable::Size;
    // A longer line is a fault; reading stops at this many characters of it.
    static constexpr int MaxLineChars = 4096;

    explicit HighScoreFile(QString path);

    QString path() const { return m_path; }
    // The first name a backup is given; an existing one is never replaced.
    QString backupPath() const { return m_path + QStringLiteral(".bak"); }

    struct LoadResult
    {
        bool exists = false;
        QString problem; // empty when the file held a full table
    };
    // Fills the table from the file. A missing file gives the empty table and no problem; what a
    // faulty file held is kept as far as it could be read, the rest empty names and zeros.
    LoadResult load(HighScoreTable &table);
    // Returns an empty string on success, else why the table was not saved (the old file is then
    // left as it was), in English for the log. Leftover temporary files of earlier saves that
    // were killed are removed after a successful save.
    QString save(const HighScoreTable &table);
    // After a failed save: what the player is told, in Finnish; empty after a successful one.
    QString failureMessage() const;
    // The backup the last save made, empty if it made none.
    QString lastBackup() const { return m_lastBackup; }

    // The reading and writing themselves, usable on any device or buffer. read() returns the
    // problem text, empty for a full table. maxLineChars is there so short inputs can reach the
    // long-line paths too.
    static QString read(QIODevice &device, HighScoreTable &table, int maxLineChars = MaxLineChars);
    static QByteArray toBytes(const HighScoreTable &table);

private:
    QString backUp();

    enum class Stage
    {
        None,
        Backup,
        Write
    };
    struct Failure
    {
        Stage stage = Stage::None;
        int error = 0; // errno, or one of the codes of highscorefile.cpp
    };

    QString m_path;
    bool m_backupPending = false;
    Failure m_failure;
    bool m_existedBeforeSave = false;
    QString m_lastBackup;
};
