/*
 * Builds a 44-byte WAV header and interleaved 16-bit little-endian stereo samples in memory. It
 * then writes the whole buffer through QSaveFile, so the target is replaced only if open, full
 * write and commit all succeed; on failure, why receives the error text.
 */
#include "wavwriter.h"

#include <QByteArray>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// Writes the least significant byte first, as RIFF requires.
void appendLittleEndian(QByteArray &out, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// Clamps to -1..1, then scales to plus or minus 32767, rounding to the nearest integer.
qint16 toPcm(float sample)
{
    return qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

bool WavWriter::write(const QString &path, const QList<float> &left, const QList<float> &right,
                      int sampleRate, QString *why)
{
    // A longer channel is cut to the shorter one's length. Each frame takes 4 bytes, two per
    // channel.
    const qsizetype frames = std::min(left.size(), right.size());
    const quint32 dataBytes = quint32(frames * 4);
    QByteArray bytes("RIFF");
    bytes.reserve(44 + qsizetype(dataBytes));
    appendLittleEndian(bytes, 36 + dataBytes, 4);
    bytes.append("WAVEfmt ");
    appendLittleEndian(bytes, 16, 4);
    appendLittleEndian(bytes, 1, 2); // PCM
    appendLittleEndian(bytes, 2, 2); // stereo
    appendLittleEndian(bytes, quint32(sampleRate), 4);
    // The byte rate is sampleRate * 4 and the block align is 4, for two channels of two bytes
    // each.
    appendLittleEndian(bytes, quint32(sampleRate) * 4, 4);
    appendLittleEndian(bytes, 4, 2);
    appendLittleEndian(bytes, 16, 2);
    bytes.append("data");
    appendLittleEndian(bytes, dataBytes, 4);
    for (qsizetype i = 0; i < frames; ++i) {
        appendLittleEndian(bytes, quint16(toPcm(left[i])), 2);
        appendLittleEndian(bytes, quint16(toPcm(right[i])), 2);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *why = file.errorString();
        return false;
    }
    return true;
}
