#pragma once

#include "highscoretable.h"
#include "saveresult.h"

#include <QString>

// The table's file at one path: loading it with HighScoreReader, saving with HighScoreWriter, and
// in between remembering whether what was loaded must be kept by HighScoreBackup before the first
// save replaces it (a file that did not read as a full table).
class HighScoreFile
{
public:
    // The table's file in the play folder, opened by its bare name.
    static constexpr char DefaultName[] = "Parhaat.txt";

    explicit HighScoreFile(QString path);

    QString path() const { return m_path; }

    struct LoadResult
    {
        bool exists = false;
        QString problem; // empty when the file held a full table
    };
    // Fills the table from the file. A missing file gives the empty table and no problem; what a
    // faulty file held is kept as far as it could be read, the rest empty names and zeros.
    LoadResult load(HighScoreTable &table);
    // A failed save leaves the old file as it was.
    SaveResult save(const HighScoreTable &table);

private:
    QString m_path;
    bool m_backupPending = false;
};
