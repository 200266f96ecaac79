#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// A soundfont looked at before FluidSynth is given it. FluidSynth takes a file
// it cannot read as a soundfont for a DLS file and hands it to libinstpatch,
// which prints a block of GLib warnings; and a missing file and a broken one
// then fail alike. So the file's outline is checked here first (the RIFF
// chunks, the preset lists and that every sample header lies within the
// sample data, never the samples themselves), and the reason, if any, is
// told in the player's own words. The presets it holds are read on the way,
// to tell which instruments of the tune it lacks.
class SoundFontFile
{
public:
    enum class Problem
    {
        None,
        Missing,
        Unreadable,
        NotASoundFont
    };

    static SoundFontFile inspect(const QString &path);

    Problem problem() const { return m_problem; }
    // One clause saying what is wrong, naming the file (empty when nothing is).
    QString why() const;

    // The instruments of keysByPreset (bank * 128 + program, drums as bank
    // 128) for which FluidSynth finds no preset, not even its fallback (the
    // drum kit of program 0, or the same program in bank 0, or the piano), so
    // that part of the tune stays silent. One short name each.
    QStringList lacking(const QMap<int, QSet<int>> &keysByPreset) const;

private:
    QString m_path;
    Problem m_problem = Problem::None;
    QString m_detail;
    QSet<int> m_presets; // bank * 128 + program
};
