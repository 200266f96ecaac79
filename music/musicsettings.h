#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// How the music player reaches the sound hardware. The defaults are what the
// game uses; tests swap in a missing soundfont, devices that cannot open, or no
// output at all (then the caller pulls samples with FluidMusicControl::renderOffline).
struct MusicSettings
{
    QString soundFont = QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2");

    // FluidSynth audio drivers, tried in order until one opens. "null" renders in
    // real time into nothing (FluidSynth's file driver writing to /dev/null), for
    // measuring the synthesizer's cost without a sound card. An empty list opens
    // no output: the synthesizer only runs when renderOffline() is called.
    QStringList audioDrivers{QStringLiteral("pulseaudio"), QStringLiteral("alsa")};

    // Extra FluidSynth string settings, e.g. "audio.alsa.device".
    QMap<QString, QString> fluidOptions;

    double sampleRate = 44100.0;
    double gain = 0.7;

    // How often the end of the tune is looked for while playing through a driver.
    int endPollMs = 50;

    // Receives the one-line reasons why there is no music (without the program
    // prefix). Called on the player's worker thread. Null writes to stderr.
    std::function<void(const QString &)> report;
};
