#pragma once

#include <QString>

// The music's cost, one soundfont at a time: the idle game playing its tune
// through a sound server, and the same stretch of tune synthesized alone.
// Each runs in a child process of its own and prints "key value" lines.
class MusicProbe
{
public:
    struct Server
    {
        QString address; // e.g. unix:/tmp/x/native
        qint64 processId = 0;
    };

    // The game with its window, its tune through the server, for the given
    // seconds after a short warm-up.
    static int playGame(const QString &soundFont, const Server &server, double seconds);
    // The tune rendered offline for the same seconds, answering each end with
    // Prev and Play as the window does.
    static int synthesize(const QString &soundFont, double seconds);
    // The same game without music, for the same time: what the music's
    // share of memory is measured against.
    static int playSilentGame(double seconds);

    static double processCpuSeconds();
    // Processor time of another process, from /proc; -1 when unknown.
    static double otherCpuSeconds(qint64 processId);
};
