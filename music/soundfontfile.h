#pragma once

#include "regularfile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A soundfont looked at before FluidSynth is given it. FluidSynth takes a file
// it cannot read as a soundfont for a DLS file and hands it to libinstpatch,
// which prints a block of GLib warnings; and a missing file and a broken one
// then fail alike. So the file's outline is checked here first (the RIFF
// chunks, the preset lists and that every sample header lies within the
// sample data, never the samples themselves), and the reason, if any, is
// told in the player's own words. Which instruments of the tune it lacks,
// FluidSynth tells once it has loaded the file.
//
// The file is opened once, and FluidSynth reads what was opened: switching
// the soundfont behind the name (update-alternatives) takes effect at the
// next start, never in the middle of a tune.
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

    // While there is no problem: the file as it was opened and checked, and
    // where its links led.
    const RegularFile &file() const { return *m_file; }
    QByteArray resolvedPath() const;

private:
    QString m_path;
    Problem m_problem = Problem::None;
    QString m_detail;
    std::optional<RegularFile> m_file;
};
