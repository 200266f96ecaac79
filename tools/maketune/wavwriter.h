#pragma once

#include <QList>
#include <QString>

// Writes 16-bit stereo PCM WAV files (clipping what lies outside -1..1).
class WavWriter
{
public:
    static bool write(const QString &path, const QList<float> &left, const QList<float> &right,
                      int sampleRate, QString *why);
};
