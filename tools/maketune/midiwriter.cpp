/*
 * Collects MIDI events per track, each with an absolute tick and a tie-break order, then
 * serialises them into a format 1 Standard MIDI File. addTrack must come before any other call on
 * a track, because it creates the event list that the other calls index by track number. note adds
 * a note-on and its note-off as two separate events. toBytes sorts a copy of each track, turns
 * absolute ticks into delta times, and closes every track with an end-of-track event at the given
 * end tick.
 */
#include "midiwriter.h"

#include <algorithm>

namespace {

// Writes the low size bytes of value, most significant first; for example, 500000 with size 3
// gives 07 A1 20.
void appendBigEndian(QByteArray &out, quint32 value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// Encodes a MIDI variable-length number: seven bits per byte, with the high bit set on every byte
// except the last. Bytes are gathered least significant first and then appended in reverse, so 480
// gives 0x60 then 0x83, written as 83 60.
void appendNumber(QByteArray &out, quint32 value)
{
    char bytes[4];
    int count = 0;
    bytes[count++] = char(value & 0x7f);
    while ((value >>= 7) != 0)
        bytes[count++] = char(0x80 | (value & 0x7f));
    while (count > 0)
        out.append(bytes[--count]);
}

// The status goes in the high nibble and the channel in the low nibble. A negative second byte is
// left out, which keeps program change at two data bytes.
QByteArray channelMessage(int status, int channel, int first, int second = -1)
{
    QByteArray bytes;
    bytes.append(char(status | (channel & 0x0f)));
    bytes.append(char(first & 0x7f));
    if (second >= 0)
        bytes.append(char(second & 0x7f));
    return bytes;
}

} // namespace

int MidiWriter::addTrack(const QByteArray &name)
{
    m_tracks.append(QList<Event>());
    const int track = int(m_tracks.size()) - 1;
    // Every track opens with its name as a type 3 meta event at tick 0.
    meta(track, 0, 0x03, name);
    return track;
}

void MidiWriter::meta(int track, qint64 tick, quint8 type, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(char(0xff));
    bytes.append(char(type));
    appendNumber(bytes, quint32(data.size()));
    bytes.append(data);
    add(track, tick, 0, bytes);
}

void MidiWriter::tempo(int track, qint64 tick, int microsPerQuarter)
{
    QByteArray data;
    appendBigEndian(data, quint32(microsPerQuarter), 3);
    meta(track, tick, 0x51, data);
}

void MidiWriter::program(int track, int channel, int program)
{
    add(track, 0, 1, channelMessage(0xc0, channel, program));
}

void MidiWriter::controller(int track, int channel, qint64 tick, int controller, int value)
{
    add(track, tick, 1, channelMessage(0xb0, channel, controller, value));
}

void MidiWriter::note(int track, int channel, qint64 start, qint64 length, int key, int velocity)
{
    // The note-on gets order 3 and the note-off order 2. When one note ends on the same tick that
    // a note on the same key starts, the off is written first and does not cut off the new note.
    add(track, start, 3, channelMessage(0x90, channel, key, velocity));
    add(track, start + length, 2, channelMessage(0x80, channel, key, 0));
}

void MidiWriter::add(int track, qint64 tick, int order, const QByteArray &bytes)
{
    m_tracks[track].append({tick, order, bytes});
}

QByteArray MidiWriter::toBytes(qint64 endTick) const
{
    QByteArray file("MThd");
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 1, 2);
    appendBigEndian(file, quint32(m_tracks.size()), 2);
    appendBigEndian(file, quint32(m_division), 2);
    // The loop variable is a copy, so the sort leaves m_tracks untouched. Being stable, it keeps
    // insertion order among events with equal tick and order.
    for (QList<Event> events : m_tracks) {
        std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        QByteArray track;
        qint64 at = 0;
        for (const Event &event : events) {
            if (event.tick > endTick)
                qFatal("MIDI event at tick %lld lies past the end at %lld", event.tick, endTick);
            appendNumber(track, quint32(event.tick - at));
            track.append(event.bytes);
            at = event.tick;
        }
        // The end-of-track event FF 2F 00 sits at endTick, so all tracks have the same length even
        // when their last event comes earlier.
        appendNumber(track, quint32(endTick - at));
        track.append("\xff\x2f\x00", 3);
        file.append("MTrk");
        appendBigEndian(file, quint32(track.size()), 4);
        file.append(track);
    }
    return file;
}
