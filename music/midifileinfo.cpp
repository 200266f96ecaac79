#include "midifileinfo.h"

#include <algorithm>

namespace {

constexpr int defaultTempo = 500000; // 120 bpm, as the file format defines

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
    switch (status & 0xf0) {
    case 0xc0:
    case 0xd0:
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
    if (bytes.size() < 14 || !bytes.startsWith("MThd"))
        return fail(QStringLiteral("not a MIDI file"));
    const quint32 headerLength = bigEndian(bytes, 4, 4);
    if (headerLength < 6 || headerLength > quint32(bytes.size() - 8))
        return fail(QStringLiteral("broken MIDI header"));

    MidiFileInfo info;
    info.m_format = int(bigEndian(bytes, 8, 2));
    const int declaredTracks = int(bigEndian(bytes, 10, 2));
    info.m_division = int(bigEndian(bytes, 12, 2));
    if (info.m_format > 1)
        return fail(QStringLiteral("unsupported MIDI format %1").arg(info.m_format));
    if (info.m_division == 0 || (info.m_division & 0x8000))
        return fail(QStringLiteral("unsupported MIDI time division"));
    info.m_barTicks = 4 * qint64(info.m_division);

    qsizetype at = 8 + qsizetype(headerLength);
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
    std::stable_sort(info.m_tempi.begin(), info.m_tempi.end(),
                     [](const TempoChange &a, const TempoChange &b) { return a.tick < b.tick; });
    if (info.m_noteCount == 0)
        return fail(QStringLiteral("no notes"));
    // A tune this short would be restarted many times a second.
    if (info.lengthSeconds() < 0.5)
        return fail(QStringLiteral("too short to loop"));
    return info;
}

bool MidiFileInfo::readTrack(const QByteArray &bytes, qsizetype at, qsizetype end, QString *why)
{
    qint64 tick = 0;
    quint8 runningStatus = 0;
    while (at < end) {
        quint32 delta = 0;
        if (!readNumber(bytes, at, end, &delta)) {
            *why = QStringLiteral("bad delta time");
            return false;
        }
        tick += delta;
        if (at >= end) {
            *why = QStringLiteral("event cut off");
            return false;
        }
        quint8 status = quint8(bytes[at]);
        if (status < 0x80) {
            if (!runningStatus) {
                *why = QStringLiteral("data byte without a status");
                return false;
            }
            status = runningStatus;
        } else {
            ++at;
        }

        if (status == 0xff) {
            if (at >= end) {
                *why = QStringLiteral("meta event cut off");
                return false;
            }
            const quint8 type = quint8(bytes[at++]);
            quint32 length = 0;
            if (!readNumber(bytes, at, end, &length) || length > quint32(end - at)) {
                *why = QStringLiteral("meta event cut off");
                return false;
            }
            if (type == 0x2f) {
                if (at + qsizetype(length) != end) {
                    *why = QStringLiteral("events after the end of the track");
                    return false;
                }
                m_totalTicks = std::max(m_totalTicks, tick);
                return true;
            }
            if (type == 0x51 && length == 3) {
                const int tempo = int(bigEndian(bytes, at, 3));
                if (tempo == 0) {
                    *why = QStringLiteral("zero tempo");
                    return false;
                }
                m_tempi.append({tick, tempo});
            } else if (type == 0x58 && length >= 2 && !m_haveTimeSignature) {
                const int numerator = quint8(bytes[at]);
                const int denominatorPower = quint8(bytes[at + 1]);
                if (numerator > 0 && denominatorPower <= 6) {
                    m_barTicks = qint64(numerator) * 4 * m_division / (1 << denominatorPower);
                    m_haveTimeSignature = true;
                }
            }
            at += qsizetype(length);
            runningStatus = 0;
        } else if (status == 0xf0 || status == 0xf7) {
            quint32 length = 0;
            if (!readNumber(bytes, at, end, &length) || length > quint32(end - at)) {
                *why = QStringLiteral("system exclusive cut off");
                return false;
            }
            at += qsizetype(length);
            runningStatus = 0;
        } else if (status >= 0xf0) {
            *why = QStringLiteral("unexpected status byte 0x%1").arg(status, 2, 16, QChar('0'));
            return false;
        } else {
            const int count = dataBytesFor(status);
            if (end - at < count) {
                *why = QStringLiteral("channel event cut off");
                return false;
            }
            for (int i = 0; i < count; ++i) {
                if (quint8(bytes[at + i]) & 0x80) {
                    *why = QStringLiteral("status byte inside a channel event");
                    return false;
                }
            }
            const int channel = status & 0x0f;
            if ((status & 0xf0) == 0xc0)
                m_programs[channel] = quint8(bytes[at]);
            if ((status & 0xf0) == 0x90 && bytes[at + 1] != 0) {
                ++m_noteCount;
                m_noteChannels |= quint16(1u << channel);
                const int bank = channel == 9 ? 128 : 0;
                m_keysByPreset[bank * 128 + m_programs[channel]].insert(quint8(bytes[at]));
            }
            at += count;
            runningStatus = status;
        }
    }
    *why = QStringLiteral("no end-of-track");
    return false;
}

double MidiFileInfo::secondsAt(qint64 tick) const
{
    double micros = 0;
    qint64 from = 0;
    int tempo = defaultTempo;
    for (const TempoChange &change : m_tempi) {
        if (change.tick >= tick)
            break;
        micros += double(change.tick - from) * tempo;
        from = change.tick;
        tempo = change.microsPerQuarter;
    }
    micros += double(tick - from) * tempo;
    return micros / m_division / 1e6;
}
