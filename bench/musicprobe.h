#pragma once

#include "stretchmatch.h"

#include <QList>
#include <QString>

// The music's cost, one soundfont at a time: the idle game playing its tune
// through a sound server, over its first pass (synthesized, or from the cache
// at a later start) and after it (from the cache), and the same stretch of tune synthesized alone.
// The server's sink is recorded meanwhile, and the silence (or overlap) where the tune starts over
// is measured on the recording. Each runs in a child process of its own and prints "key value"
// lines.
class MusicProbe
{
public:
    struct Server
    {
        QString address; // e.g. unix:/tmp/x/native
        qint64 processId = 0;
    };

    // The game with its window, its tune through the server: its first pass
    // after a short warm-up, then the given seconds after the first pass. The
    // tune's cache is kept in cacheBase: a first start fills it, a second
    // start plays from it.
    static int playGame(const QString &soundFont, const Server &server, double seconds,
                        const QString &cacheBase);
    // The tune rendered offline for the same seconds at the given rate,
    // answering each end with Prev and Play as the window does.
    static int synthesize(const QString &soundFont, double seconds, double rate);
    // The rate of the server's default sink (0 when unknown).
    static int serverRate(const QString &address);
    // Frames between the end of the tune's first pass and the start of its
    // second in a recording (mono, at rate) that holds both: the first pass
    // from its first sound is found again by cross-correlation, and compared
    // with the second as far as it was recorded, so that silence the server
    // put into the first is not taken for a gap. 0 is seamless; gap -2 when
    // the recording is too short.
    static NextPass loopGap(const QList<float> &mono, qint64 tuneFrames, int rate);
    // The same game without music, for the same time: what the music's
    // share of memory is measured against.
    static int playSilentGame(double seconds);

    static double processCpuSeconds();
    // Processor time of another process, from /proc; -1 when unknown.
    static double otherCpuSeconds(qint64 processId);
};
