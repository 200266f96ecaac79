#pragma once

#include <QByteArray>

// Tiny tunes for the player's tests: one piano note at the start, then rest
// until the end, so every restart shows as a fresh onset after silence.
class FixtureTune
{
public:
    static constexpr double noteSeconds = 0.25;
    static constexpr double lengthSeconds = 2.0;

    static QByteArray oneNote();
};
