#pragma once

#include <QByteArray>
#include <QList>

// Tiny tunes for the player's tests: one piano note at the start, then rest
// until the end, so every restart shows as a fresh onset after silence.
class FixtureTune
{
public:
    static constexpr double noteSeconds = 0.25;
    static constexpr double lengthSeconds = 2.0;

    static QByteArray oneNote();
    // Notes all through, the last held to the very end, so that any frame
    // lost or added where the tune starts over shows in a recording.
    static QByteArray busy();

    // Quieter samples count as silence.
    static constexpr float audible = 1e-3f;
    // Where sound begins after at least half a second of silence, in mono
    // samples at the given rate: the tune's starts.
    static QList<qsizetype> onsets(const QList<float> &samples, int rate);
};
