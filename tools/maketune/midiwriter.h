#pragma once

#include <QByteArray>
#include <QList>

// Builds a format 1 Standard MIDI File from events placed at absolute ticks.
// Output depends only on what was added, so the tune regenerates byte for byte.
class MidiWriter
{
public:
    explicit MidiWriter(int ticksPerQuarter) : m_division(ticksPerQuarter) {}

    int ticksPerQuarter() const { return m_division; }
    int addTrack(const QByteArray &name);
    void meta(int track, qint64 tick, quint8 type, const QByteArray &data);
    void tempo(int track, qint64 tick, int microsPerQuarter);
    void program(int track, int channel, int program);
    void controller(int track, int channel, qint64 tick, int controller, int value);
    void note(int track, int channel, qint64 start, qint64 length, int key, int velocity);
    // Every track ends exactly at endTick, the loop point.
    QByteArray toBytes(qint64 endTick) const;

private:
    struct Event
    {
        qint64 tick;
        int order; // at one tick: meta, then controls, then note-offs, then note-ons
        QByteArray bytes;
    };

    void add(int track, qint64 tick, int order, const QByteArray &bytes);

    int m_division;
    QList<QList<Event>> m_tracks;
};
