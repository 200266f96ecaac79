#pragma once

#include "highscoretable.h"
#include "saveresult.h"

#include <QString>
#include <optional>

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
    // faulty file held is kept as far as it could be read, the rest empty names and zeros. What
    // was loaded is kept as a backup before the next save when it did not read as a full table.
    LoadResult load(HighScoreTable &table);
    // Loads the file again, as load() does, backup decision included, but only a file that can
    // be read: one that has gone or cannot be opened leaves the table and the backup decision as
    // they were, and gives nothing.
    std::optional<LoadResult> reload(HighScoreTable &table);
    // A failed save leaves the old file as it was.
    SaveResult save(const HighScoreTable &table);

private:
    struct Read
    {
        LoadResult result;
        bool opened = false; // a regular file that opened; its table was read
    };
    // Opens and checks the file once and reads it into `table`; the backup decision is left to
    // the caller.
    Read read(HighScoreTable &table) const;

    QString m_path;
    bool m_backupPending = false;
};
