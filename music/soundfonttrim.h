#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// A General MIDI soundfont holds every instrument in every range of keys; a
// drum kit alone may hold ten megabytes of samples for the forty sounds of
// which the tune plays five. FluidSynth loads every sample of a preset it
// selects, so the soundfont is shown to it with the instrument zones the tune
// can never reach pointed at one tiny sample: those samples are never loaded.
// Nothing the tune plays sounds any different.
class SoundFontTrim
{
public:
    // Reads the soundfont's preset data (not its samples). Null when the file
    // cannot be read as a soundfont; FluidSynth then loads it as it is.
    static std::optional<SoundFontTrim> plan(const QString &path,
                                             const QMap<int, QSet<int>> &keysByPreset);

    // Where in the file the rewritten instrument generators lie, and what they
    // read instead.
    qint64 offset() const { return m_offset; }
    const QByteArray &bytes() const { return m_bytes; }
    // How many zones and how many bytes of samples are left out.
    int zonesLeftOut() const { return m_zonesLeftOut; }
    qint64 sampleBytesLeftOut() const { return m_sampleBytesLeftOut; }

    // Lays the rewritten bytes over a block read at the given file position.
    void overlay(qint64 position, char *data, qint64 size) const;

private:
    qint64 m_offset = 0;
    QByteArray m_bytes;
    int m_zonesLeftOut = 0;
    qint64 m_sampleBytesLeftOut = 0;
};
