#include "fixturetune.h"

#include "midiwriter.h"

QByteArray FixtureTune::oneNote()
{
    constexpr int division = 480;
    constexpr int microsPerQuarter = 500000;
    constexpr qint64 ticksPerSecond = 1000000LL * division / microsPerQuarter;
    MidiWriter midi(division);
    const int track = midi.addTrack("Fixture");
    midi.tempo(track, 0, microsPerQuarter);
    midi.program(track, 0, 0);
    midi.note(track, 0, 0, qint64(noteSeconds * ticksPerSecond), 72, 110);
    return midi.toBytes(qint64(lengthSeconds * ticksPerSecond));
}
