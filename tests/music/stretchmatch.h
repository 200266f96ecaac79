#pragma once

#include <QList>

#include <algorithm>
#include <cmath>

// Where a stretch of a recording (mono) recurs: the window frames from `from`
// are looked for at most `search` frames either side of `expected`, by
// cross-correlation over every fourth frame. Returns the frame where they
// match best; -1 when no place in reach lies wholly inside the recording.
// The loop tests and the music benchmark measure a loop's seam with it.
inline qsizetype findStretchAgain(const QList<float> &mono, qsizetype from, qsizetype expected,
                                  qsizetype window, qsizetype search)
{
    qsizetype best = -1;
    double bestScore = -1;
    for (qsizetype at = std::max<qsizetype>(0, expected - search);
         at <= expected + search && at + window <= mono.size(); ++at) {
        double dot = 0, energy = 0;
        for (qsizetype i = 0; i < window; i += 4) {
            dot += double(mono[from + i]) * mono[at + i];
            energy += double(mono[at + i]) * mono[at + i];
        }
        const double score = energy > 0 ? dot / std::sqrt(energy) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = at;
        }
    }
    return best;
}
