#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// What the player needs to know about a Standard MIDI File before handing it
// to FluidSynth, whose own reader accepts almost anything (a missing or broken
// file simply "ends" at once, which would make the game restart it forever).
class MidiFileInfo
{
public:
    // Reads and checks the whole file; on failure returns nothing and says why.
    static std::optional<MidiFileInfo> parse(const QByteArray &bytes, QString *why);

    int format() const { return m_format; }
    int trackCount() const { return m_trackCount; }
    int noteCount() const { return m_noteCount; }
    // Bit n set when channel n (counted from 0; drums are 9) plays notes.
    quint16 noteChannels() const { return m_noteChannels; }
    // The keys each instrument plays, by bank * 128 + program (the drums of
    // channel 10 as bank 128).
    const QMap<int, QSet<int>> &keysByPreset() const { return m_keysByPreset; }
    // Tick of the latest end-of-track: where the tune ends and the loop turns.
    qint64 totalTicks() const { return m_totalTicks; }
    // Ticks in one bar of the first time signature (4/4 when there is none).
    qint64 barTicks() const { return m_barTicks; }
    // Follows the tempo map (120 bpm until the first tempo event).
    double secondsAt(qint64 tick) const;
    double lengthSeconds() const { return secondsAt(m_totalTicks); }

private:
    struct TempoChange
    {
        qint64 tick;
        int microsPerQuarter;
    };

    // Where the reading of one track stands.
    struct Track;

    MidiFileInfo() = default;
    bool readTrack(const QByteArray &bytes, qsizetype begin, qsizetype end, QString *why);
    // readEvent() reads an event's time and status and hands the rest to the
    // reader of its kind. Each is false when the track is broken, with the
    // reason in the track; *ended is set at the end-of-track.
    bool readEvent(Track &track, bool *ended);
    bool readMetaEvent(Track &track, bool *ended);
    bool skipSystemExclusive(Track &track);
    bool readChannelEvent(Track &track, quint8 status);
    void takeTimeSignature(int numerator, int denominatorPower);
    void countNote(int channel, int key);

    int m_format = 0;
    int m_trackCount = 0;
    int m_division = 0;
    int m_noteCount = 0;
    quint16 m_noteChannels = 0;
    qint64 m_totalTicks = 0;
    qint64 m_barTicks = 0;
    bool m_haveTimeSignature = false;
    QList<TempoChange> m_tempi;
    int m_programs[16] = {};
    QMap<int, QSet<int>> m_keysByPreset;
};
