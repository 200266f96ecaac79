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

    // The folder that holds the player's cache folder, "kvikkari": through a sound server the
    // tune is synthesized once, kept there, and played from there at every later pass and
    // start. Empty: no cache, every pass synthesized.
    QString cacheBase;

    // The game's own settings: the cache where the XDG base directory rules put it
    // (XDG_CACHE_HOME when absolute, else ~/.cache; none without HOME).
    static MusicSettings forPlayer()
    {
        MusicSettings settings;
        const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
        const QString home = qEnvironmentVariable("HOME");
        settings.cacheBase = xdg.startsWith(QLatin1Char('/')) ? xdg
                             : home.isEmpty()                 ? QString()
                                                              : home + QStringLiteral("/.cache");
        return settings;
    }

    // Audio outputs, tried in order until one opens. "pulseaudio" is the game's
    // own client of a PulseAudio or PipeWire-Pulse server (it honours
    // audio.pulseaudio.server and audio.pulseaudio.device below); any other name
    // is a FluidSynth driver. "null" renders in real time into nothing
    // (FluidSynth's file driver writing to /dev/null), for measuring the
    // synthesizer without a sound card. An empty list opens no output: the
    // synthesizer only runs when renderOffline() is called.
    QStringList audioDrivers{QStringLiteral("pulseaudio"), QStringLiteral("alsa")};

    // Extra FluidSynth settings, e.g. "audio.alsa.device". They override the
    // player's own: only the samples the tune plays are loaded
    // (synth.dynamic-sample-loading), and FluidSynth's drivers get large periods.
    QMap<QString, QString> fluidOptions;

    // How much sound the sound server holds, and how much is played at a
    // time to top it up. Large pieces keep both the game and the server asleep;
    // the tune starts over on the frame after its end, whatever the pieces.
    int serverBufferMs = 1000;
    int serverRefillMs = 250;
    // A sound server that does not answer within this is taken for absent;
    // the outputs tried in turn get this long all told, so the game says
    // "no music" within it whatever the sound system does.
    int serverAnswerMs = 5000;
    // A sound server lost while playing is called again this often.
    int serverRetryMs = 1000;

    // For FluidSynth's drivers and offline rendering. Through a sound server
    // the tune is made at the rate of the server's sink, so that the server
    // does not resample it.
    double sampleRate = 44100.0;
    double gain = 0.7;

    // The output tells the player's worker when the tune ends (and, through a
    // sound server, when the synthesizer can go); the worker sleeps until
    // then. Its wake-up is sent without a lock, so that the audio thread never
    // waits, and can be missed: the worker also looks this often.
    int endSafetyCheckMs = 1000;

    // Receives the one-line reasons why there is no music (without the program
    // prefix). Called on the player's worker thread. Null writes to stderr.
    std::function<void(const QString &)> report;
};
