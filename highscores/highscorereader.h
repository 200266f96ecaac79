#pragma once

#include "highscoretable.h"

#include <QString>

class QIODevice;

// Reads the table's file without trusting it: at most the 20 lines it needs, with every line
// capped, telling what it could not read.
namespace HighScoreReader {

// The ten names, then the ten scores.
constexpr int Lines = 2 * HighScoreTable::Size;
// A longer line is a fault; reading stops at this many characters of it.
constexpr int MaxLineChars = 4096;

// Fills the table from any device or buffer and returns the problem text, one line in English,
// empty for a full table. What a faulty file held is kept as far as it could be read, the rest
// empty names and zeros. maxLineChars is there so short inputs can reach the long-line paths too.
QString read(QIODevice &device, HighScoreTable &table, int maxLineChars = MaxLineChars);

} // namespace HighScoreReader
