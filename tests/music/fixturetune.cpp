/*
 * Builds the two test tunes with MidiWriter and finds where sound starts in a rendered recording.
 * Both tunes use 480 ticks per quarter at 500000 microseconds per quarter, which is 960 ticks per
 * second.
 */
#include "fixturetune.h"

#include "midiwriter.h"

#include <cmath>

QByteArray FixtureTune::oneNote()
{
    constexpr int division = 480;
    constexpr int microsPerQuarter = 500000;
    constexpr qint64 ticksPerSecond = 1000000LL * division / microsPerQuarter;
    MidiWriter midi(division);
    const int track = midi.addTrack("Fixture");
    midi.tempo(track, 0, microsPerQuarter);
    midi.program(track, 0, 0);
    // The note lasts 0.25 × 960 = 240 ticks, and the tune ends at 2 × 960 = 1920 ticks.
    midi.note(track, 0, 0, qint64(noteSeconds * ticksPerSecond), 72, 110);
    return midi.toBytes(qint64(lengthSeconds * ticksPerSecond));
}

QByteArray FixtureTune::busy()
{
    constexpr int division = 480;
    constexpr int microsPerQuarter = 500000;
    constexpr qint64 ticksPerSecond = 1000000LL * division / microsPerQuarter;
    constexpr qint64 end = qint64(lengthSeconds * ticksPerSecond);
    constexpr qint64 step = ticksPerSecond / 8;
    MidiWriter midi(division);
    const int track = midi.addTrack("Fixture");
    midi.tempo(track, 0, microsPerQuarter);
    midi.program(track, 0, 0);
    for (qint64 at = 0; at < end; at += step)
        midi.note(track, 0, at, step, 60 + int(at / step * 5 % 24), 100);
    return midi.toBytes(end);
}

QList<qsizetype> FixtureTune::onsets(const QList<float> &samples, int rate)
{
    QList<qsizetype> found;
    // Starting a full second before sample 0 lets sound at the very first sample count as an
    // onset.
    qsizetype lastSound = -rate;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < audible)
            continue;
        // Only a gap of more than half a second since the last audible sample starts a new onset.
        if (i - lastSound > rate / 2)
            found.append(i);
        lastSound = i;
    }
    return found;
}
