#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdio>
#include <optional>

// A General MIDI soundfont holds every instrument in every range of keys; a
// drum kit alone may hold ten megabytes of samples for the forty sounds of
// which the tune plays five. FluidSynth loads every sample of a preset it
// selects, and keeps every zone of every preset (two kilobytes each, some
// thousands of them) for as long as the soundfont is loaded. So FluidSynth is
// shown the soundfont with its preset data rewritten: only the presets the
// tune plays, and of their zones only those that the tune's keys reach. The
// samples stay where they are. Nothing the tune plays sounds any different.
class SoundFontTrim
{
public:
    // Reads the soundfont's preset data (not its samples). Null when the file
    // cannot be read as a soundfont; FluidSynth then loads it as it is.
    static std::optional<SoundFontTrim> plan(const QString &path,
                                             const QMap<int, QSet<int>> &keysByPreset);

    // How many presets and instrument zones are left out, and how many bytes
    // of samples only they would have loaded.
    int presetsLeftOut() const { return m_presetsLeftOut; }
    int zonesLeftOut() const { return m_zonesLeftOut; }
    qint64 sampleBytesLeftOut() const { return m_sampleBytesLeftOut; }

    // The soundfont as FluidSynth is shown it: the real file up to its preset
    // data, then the rewritten preset data. Reads size bytes at position from
    // the real file (opened by the caller); false when they are not all there.
    qint64 size() const { return m_presetsAt + m_presets.size(); }
    bool read(std::FILE *real, qint64 position, char *data, qint64 size) const;

private:
    qint64 m_presetsAt = 0; // where the preset data's list begins in the real file
    QByteArray m_presets;   // the rewritten list, header included
    quint32 m_riffSize = 0; // the whole file's chunk size, for what it now holds
    int m_presetsLeftOut = 0;
    int m_zonesLeftOut = 0;
    qint64 m_sampleBytesLeftOut = 0;
};
