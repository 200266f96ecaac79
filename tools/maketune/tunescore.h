#pragma once

#include <QByteArray>

// "Musa", the game's background tune: an original quick polka-like piece in
// A minor for accordion, piano, bass and drums, written out here note by note.
// Its last bar turns around into the first so that it loops without a seam.
class TuneScore
{
public:
    static constexpr int ticksPerQuarter = 480;
    static constexpr int beatsPerMinute = 160;
    static constexpr int bars = 40;

    // The complete Standard MIDI File.
    static QByteArray midiFile();
};
