/*
 * Checks a Standard MIDI File held in memory and gathers what playing and looping it needs: its
 * total ticks, bar length, tempo changes, note count, the channels that sound, and the keys each
 * bank and program plays. parse() walks the header and then every chunk, and hands each track to
 * readTrack(). readTrack() reads events one at a time through readEvent(), which sends each one to
 * the meta, system exclusive or channel reader. All of them move one shared Track cursor and fill
 * the info as they go. A broken byte anywhere rejects the whole file with a one-line reason.
 */
#include "midifileinfo.h"

#include <algorithm>

namespace {

constexpr int defaultTempo = 500000; // 120 bpm, as the file format defines

// Status bytes, and the kinds of meta event the player reads.
constexpr quint8 statusBit = 0x80;
constexpr quint8 noteOn = 0x90;
constexpr quint8 programChange = 0xc0;
constexpr quint8 channelPressure = 0xd0;
constexpr quint8 systemExclusive = 0xf0;
constexpr quint8 systemExclusiveEscape = 0xf7;
constexpr quint8 metaEvent = 0xff;
constexpr quint8 metaEndOfTrack = 0x2f;
constexpr quint8 metaTempo = 0x51;
constexpr quint8 metaTimeSignature = 0x58;
// Channel 10, counted from 0, plays the drums; they are bank 128.
constexpr int drumChannel = 9;
constexpr int drumBank = 128;

// Reads size bytes, most significant first: 00 00 00 06 gives 6. The caller must make sure all of
// them lie inside bytes.
quint32 bigEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// Variable-length quantity: at most four bytes in a valid file.
bool readNumber(const QByteArray &bytes, qsizetype &at, qsizetype end, quint32 *value)
{
    // Seven bits per byte, and a set top bit means another byte follows: 81 00 gives 128. A fifth
    // byte, or running past end, is refused.
    quint32 result = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end)
            return false;
        const quint8 byte = quint8(bytes[at++]);
        result = (result << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) {
            *value = result;
            return true;
        }
    }
    return false;
}

int dataBytesFor(quint8 status)
{
    // Program change and channel pressure carry one data byte; every other channel message carries
    // two.
    switch (status & 0xf0) {
    case programChange:
    case channelPressure:
        return 1;
    default:
        return 2;
    }
}

} // namespace

std::optional<MidiFileInfo> MidiFileInfo::parse(const QByteArray &bytes, QString *why)
{
    auto fail = [why](const QString &reason) -> std::optional<MidiFileInfo> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // 14 bytes is the smallest header: the chunk name, its length, and six bytes of format, track
    // count and division.
    if (bytes.size() < 14 || !bytes.startsWith("MThd"))
        return fail(QStringLiteral("not a MIDI file"));
    const quint32 headerLength = bigEndian(bytes, 4, 4);
    // Rejects a header that claims more bytes than the file holds, which also keeps the reads
    // below inside the array.
    if (headerLength < 6 || headerLength > quint32(bytes.size() - 8))
        return fail(QStringLiteral("broken MIDI header"));

    MidiFileInfo info;
    info.m_format = int(bigEndian(bytes, 8, 2));
    const int declaredTracks = int(bigEndian(bytes, 10, 2));
    info.m_division = int(bigEndian(bytes, 12, 2));
    if (info.m_format > 1)
        return fail(QStringLiteral("unsupported MIDI format %1").arg(info.m_format));
    // A set top bit means SMPTE frame timing, which the tick-per-quarter arithmetic here cannot
    // use.
    if (info.m_division == 0 || (info.m_division & 0x8000))
        return fail(QStringLiteral("unsupported MIDI time division"));
    // Until a time signature says otherwise, a bar is four quarter notes.
    info.m_barTicks = 4 * qint64(info.m_division);

    qsizetype at = 8 + qsizetype(headerLength);
    // A header needs 8 bytes, so a shorter leftover ends the loop and is then refused as trailing
    // bytes.
    while (at + 8 <= bytes.size()) {
        const quint32 length = bigEndian(bytes, at + 4, 4);
        const qsizetype begin = at + 8;
        if (length > quint32(bytes.size() - begin))
            return fail(QStringLiteral("truncated MIDI chunk"));
        // Chunks of unknown types are to be skipped, as the format asks.
        if (bytes.mid(at, 4) == "MTrk") {
            QString reason;
            if (!info.readTrack(bytes, begin, begin + qsizetype(length), &reason))
                return fail(
                    QStringLiteral("broken track %1: %2").arg(info.m_trackCount).arg(reason));
            ++info.m_trackCount;
        }
        at = begin + qsizetype(length);
    }
    if (at != bytes.size())
        return fail(QStringLiteral("trailing bytes after the last MIDI chunk"));
    if (info.m_trackCount == 0 || info.m_trackCount != declaredTracks)
        return fail(QStringLiteral("%1 tracks found, %2 declared")
                        .arg(info.m_trackCount)
                        .arg(declaredTracks));
    // secondsAt() needs the tempo changes in tick order. In format 1 they come in track by track,
    // and the stable sort keeps same-tick changes in file order.
    std::stable_sort(info.m_tempi.begin(), info.m_tempi.end(),
                     [](const TempoChange &a, const TempoChange &b) { return a.tick < b.tick; });
    if (info.m_noteCount == 0)
        return fail(QStringLiteral("no notes"));
    // A tune this short would be restarted many times a second.
    if (info.lengthSeconds() < 0.5)
        return fail(QStringLiteral("too short to loop"));
    return info;
}

struct MidiFileInfo::Track
{
    // Holds a reference to bytes, so it must not outlive the array it reads.
    Track(const QByteArray &bytes, qsizetype at, qsizetype end) : bytes(bytes), at(at), end(end) {}

    const QByteArray &bytes;
    qsizetype at;
    const qsizetype end;
    qint64 tick = 0;
    // The status of the last channel event, which the next may leave out.
    quint8 runningStatus = 0;
    QString why;

    quint8 byte(qsizetype i) const { return quint8(bytes[i]); }
    bool fail(const QString &reason)
    {
        why = reason;
        return false;
    }
    // A length, and the bytes it counts, inside the track.
    bool readLength(quint32 *length)
    {
        // Also requires that the bytes the length counts fit before the track's end.
        return readNumber(bytes, at, end, length) && *length <= quint32(end - at);
    }
};

bool MidiFileInfo::readTrack(const QByteArray &bytes, qsizetype at, qsizetype end, QString *why)
{
    Track track(bytes, at, end);
    bool ended = false;
    // The end-of-track meta event is the only thing that sets ended.
    while (!ended && track.at < track.end) {
        if (!readEvent(track, &ended)) {
            *why = track.why;
            return false;
        }
    }
    if (!ended) {
        *why = QStringLiteral("no end-of-track");
        return false;
    }
    return true;
}

bool MidiFileInfo::readEvent(Track &track, bool *ended)
{
    quint32 delta = 0;
    if (!readNumber(track.bytes, track.at, track.end, &delta))
        return track.fail(QStringLiteral("bad delta time"));
    track.tick += delta;
    if (track.at >= track.end)
        return track.fail(QStringLiteral("event cut off"));
    quint8 status = track.byte(track.at);
    // A data byte where a status is expected reuses the running status. The cursor stays put,
    // since that byte is the event's first data byte.
    if (status < statusBit) {
        if (!track.runningStatus)
            return track.fail(QStringLiteral("data byte without a status"));
        status = track.runningStatus;
    } else {
        ++track.at;
    }
    if (status == metaEvent)
        return readMetaEvent(track, ended);
    if (status == systemExclusive || status == systemExclusiveEscape)
        return skipSystemExclusive(track);
    // Any other system status (0xf1 to 0xfe) is not allowed in a file.
    if (status >= systemExclusive)
        return track.fail(
            QStringLiteral("unexpected status byte 0x%1").arg(status, 2, 16, QChar('0')));
    return readChannelEvent(track, status);
}

bool MidiFileInfo::readMetaEvent(Track &track, bool *ended)
{
    if (track.at >= track.end)
        return track.fail(QStringLiteral("meta event cut off"));
    const quint8 type = track.byte(track.at++);
    quint32 length = 0;
    if (!track.readLength(&length))
        return track.fail(QStringLiteral("meta event cut off"));
    if (type == metaEndOfTrack) {
        // End-of-track, together with its data, must close the chunk exactly.
        if (track.at + qsizetype(length) != track.end)
            return track.fail(QStringLiteral("events after the end of the track"));
        // The longest track decides the tune's length in ticks.
        m_totalTicks = std::max(m_totalTicks, track.tick);
        *ended = true;
    } else if (type == metaTempo && length == 3) {
        // Microseconds per quarter note, in three bytes.
        const int tempo = int(bigEndian(track.bytes, track.at, 3));
        if (tempo == 0)
            return track.fail(QStringLiteral("zero tempo"));
        m_tempi.append({track.tick, tempo});
    } else if (type == metaTimeSignature && length >= 2 && !m_haveTimeSignature) {
        takeTimeSignature(track.byte(track.at), track.byte(track.at + 1));
    }
    track.at += qsizetype(length);
    // A meta event, like a system exclusive one, ends running status, so a following data byte
    // with no status is refused.
    track.runningStatus = 0;
    return true;
}

bool MidiFileInfo::skipSystemExclusive(Track &track)
{
    quint32 length = 0;
    if (!track.readLength(&length))
        return track.fail(QStringLiteral("system exclusive cut off"));
    track.at += qsizetype(length);
    track.runningStatus = 0;
    return true;
}

bool MidiFileInfo::readChannelEvent(Track &track, quint8 status)
{
    const int count = dataBytesFor(status);
    if (track.end - track.at < count)
        return track.fail(QStringLiteral("channel event cut off"));
    for (int i = 0; i < count; ++i) {
        // A byte with its top bit set here would start the next event, so the event is short.
        if (track.byte(track.at + i) & statusBit)
            return track.fail(QStringLiteral("status byte inside a channel event"));
    }
    const int channel = status & 0x0f;
    const quint8 kind = status & 0xf0;
    if (kind == programChange)
        m_programs[channel] = track.byte(track.at);
    // A note-on at velocity 0 is a note-off.
    if (kind == noteOn && track.byte(track.at + 1) != 0)
        countNote(channel, track.byte(track.at));
    track.at += count;
    track.runningStatus = status;
    return true;
}

void MidiFileInfo::takeTimeSignature(int numerator, int denominatorPower)
{
    // The shift stays small and the numerator positive. For example, 3/4 (power 2) at division 480
    // gives 3 * 4 * 480 / 4 = 1440 ticks.
    if (numerator > 0 && denominatorPower <= 6) {
        m_barTicks = qint64(numerator) * 4 * m_division / (1 << denominatorPower);
        m_haveTimeSignature = true;
    }
}

void MidiFileInfo::countNote(int channel, int key)
{
    ++m_noteCount;
    // One bit per channel, 0 to 15.
    m_noteChannels |= quint16(1u << channel);
    const int bank = channel == drumChannel ? drumBank : 0;
    // Presets are keyed as bank * 128 + program, so program 0 on the drum channel is 16384.
    m_keysByPreset[bank * 128 + m_programs[channel]].insert(key);
}

double MidiFileInfo::secondsAt(qint64 tick) const
{
    double micros = 0;
    qint64 from = 0;
    int tempo = defaultTempo;
    // Adds up each stretch at the tempo that held during it. For example, with division 480 and
    // 250000 from tick 960 on, tick 1440 gives 960 * 500000 + 480 * 250000 = 600e6 µs, which is
    // 1.25 s.
    for (const TempoChange &change : m_tempi) {
        // A change at or after the tick asked for plays no part in reaching it.
        if (change.tick >= tick)
            break;
        micros += double(change.tick - from) * tempo;
        from = change.tick;
        tempo = change.microsPerQuarter;
    }
    micros += double(tick - from) * tempo;
    return micros / m_division / 1e6;
}
