#pragma once

#include "highscoretable.h"

#include <QList>

// The scores of a table, best first, for comparing whole tables at once.
inline QList<int> scoresOf(const HighScoreTable &table)
{
    QList<int> scores;
    for (int i = 0; i < HighScoreTable::Size; ++i)
        scores << table.score(i);
    return scores;
}
