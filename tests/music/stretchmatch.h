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

// How a later pass of a recording compares with an earlier one, frame by
// frame. A sound server that misses its cycle on a loaded machine plays
// silence for that cycle: then it either goes on with the stream where it had
// got to (silence put in, the sound on both sides intact) or it has dropped
// the cycle's sound (silence in its place). Such silence is skipped and
// counted, so that the seam can be measured past it and the rest compared;
// whatever else differs counts as a difference. Given the server's cycle (in
// frames; the recording starting on a cycle's first frame), only whole
// cycles of silence on the cycle's grid are the server's, and only those may
// stand in place of sound; without it (0), silence is taken as put in
// wherever it lines the passes up again, and never in place of sound.
struct PassComparison
{
    qsizetype compared = 0;          // frames of the earlier pass compared
    qsizetype insertedInEarlier = 0; // frames of silence put into the earlier pass
    qsizetype insertedInLater = 0;
    qsizetype replaced = 0;       // frames of sound the server played as silence
    int insertions = 0;           // places of either
    double largestDifference = 0; // outside the server's silence
};

inline PassComparison comparePasses(const QList<float> &mono, qsizetype earlier, qsizetype later,
                                    qsizetype frames, qsizetype cycle = 0, float tolerance = 1e-3f)
{
    // After a skip the sides must agree for this many frames, and on sound:
    // near-silence agrees with silence at any offset.
    constexpr qsizetype probe = 256, probeMax = 1 << 16;
    const qsizetype n = mono.size();
    const auto agree = [&](qsizetype a, qsizetype b) {
        bool sound = false;
        for (qsizetype k = 0; k < probeMax && (k < probe || !sound); ++k) {
            if (a + k >= n || b + k >= n)
                return sound;
            if (std::abs(mono[a + k] - mono[b + k]) > tolerance)
                return false;
            sound = sound || std::abs(mono[a + k]) > tolerance;
        }
        return sound;
    };
    // The first frame of a cycle at or after `at`.
    const auto gridAfter = [&](qsizetype at) { return (at + cycle - 1) / cycle * cycle; };
    PassComparison result;
    qsizetype i = earlier, j = later;
    // Each side's silence is tried once: a stretch that lined nothing up
    // (silence in place of sound) is not tried again frame after frame.
    qsizetype triedBeforeI = 0, triedBeforeJ = 0;
    // Silence of the server at `at` (one side), lined up again with the other
    // side at `other`. Both may first step back over silent frames that
    // matched near-silent ones.
    const auto skipSilence = [&](qsizetype &at, qsizetype atFloor, qsizetype &tried,
                                 qsizetype &other, qsizetype otherFloor, qsizetype &counted) {
        if (at < tried)
            return false;
        qsizetype from = at, to = other;
        while (from > atFloor && to > otherFloor && mono[from - 1] == 0.0f &&
               std::abs(mono[to - 1]) <= tolerance) {
            --from;
            --to;
        }
        qsizetype run = 0;
        while (from + run < n && mono[from + run] == 0.0f)
            ++run;
        tried = from + run;
        // Put in: the sides line up again once the silence is skipped on this
        // side alone; as whole cycles on the grid when the cycle is known.
        for (qsizetype skip = cycle > 0 ? cycle : 1; skip <= run; skip += cycle > 0 ? cycle : 1) {
            if (cycle > 0 && gridAfter(from) > from + run - skip)
                break;
            if (agree(from + skip, to)) {
                at = from + skip;
                other = to;
                counted += skip;
                ++result.insertions;
                return true;
            }
        }
        // In place of sound: whole cycles on the grid within the silence, the
        // rest of it matching near-silence, and both sides going on alike.
        if (cycle > 0) {
            const qsizetype first = gridAfter(from), last = (from + run) / cycle * cycle;
            if (last <= first || !agree(from + run, to + run))
                return false;
            for (qsizetype k = 0; k < run; ++k)
                if ((from + k < first || from + k >= last) && std::abs(mono[to + k]) > tolerance)
                    return false;
            at = from + run;
            other = to + run;
            result.replaced += last - first;
            ++result.insertions;
            return true;
        }
        return false;
    };
    while (i - earlier - result.insertedInEarlier < frames && i < n && j < n) {
        const double difference = std::abs(mono[i] - mono[j]);
        if (difference <= tolerance) {
            ++i;
            ++j;
            continue;
        }
        if (skipSilence(j, later, triedBeforeJ, i, earlier, result.insertedInLater) ||
            skipSilence(i, earlier, triedBeforeI, j, later, result.insertedInEarlier))
            continue;
        result.largestDifference = std::max(result.largestDifference, difference);
        ++i;
        ++j;
    }
    result.compared = i - earlier - result.insertedInEarlier;
    return result;
}

// The pass that follows the one beginning at `pass`: where it begins (found
// by the first pass's opening, at `first`), and how many frames lie between
// the end of `pass` and that beginning, not counting the silence a server put
// into `pass`. 0 is seamless; the comparison tells whether the two passes
// sound alike. start is -1 when the recording does not reach it. Silence
// already known to be in `pass` (found when it was compared with the pass
// before) moves the place searched, so that any amount of it is allowed.
struct NextPass
{
    qsizetype start = -1;
    qsizetype gap = 0;
    PassComparison comparison;
};

inline NextPass findNextPass(const QList<float> &mono, qsizetype first, qsizetype pass,
                             qsizetype tuneFrames, qsizetype window, qsizetype search,
                             qsizetype knownSilence = 0, qsizetype cycle = 0)
{
    NextPass next;
    const qsizetype end = pass + tuneFrames;
    next.start = findStretchAgain(mono, first, end + knownSilence, window, search);
    if (next.start < 0)
        return next;
    next.comparison = comparePasses(mono, pass, next.start, tuneFrames, cycle);
    next.gap = next.start - end - next.comparison.insertedInEarlier;
    return next;
}
