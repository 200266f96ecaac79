// Plays a tune through the game's player offline, once through, into a WAV
// file, and prints its length and levels.
// Usage: rendertune <tune.mid> <output.wav> [soundfont.sf2]
#include "fluidmusiccontrol.h"
#include "wavwriter.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Converts a linear amplitude to dB relative to full scale; zero reports -999 rather than minus
// infinity.
double decibels(double level)
{
    return level > 0 ? 20.0 * std::log10(level) : -999.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || args.size() > 4) {
        std::fprintf(stderr, "usage: rendertune <tune.mid> <output.wav> [soundfont.sf2]\n");
        return 2;
    }
    MusicSettings settings;
    settings.audioDrivers.clear();
    if (args.size() == 4)
        settings.soundFont = args[3];
    const int rate = int(settings.sampleRate);

    FluidMusicControl music(settings);
    bool ended = false;
    // The done signal sets ended, which the render loop below checks before each block.
    QObject::connect(&music, &MusicControl::done, [&ended](int) { ended = true; });
    music.setFileName(args[1]);
    music.setCommand(MusicControl::Command::Open);
    music.setCommand(MusicControl::Command::Play);
    music.waitForIdle();

    // Renders in blocks of a hundredth of a second (441 frames at 44100 Hz) and gives up after
    // rate * 600 frames, ten minutes of audio, if done never arrives.
    const int block = rate / 100;
    const qsizetype longest = qsizetype(rate) * 600;
    QList<float> left, right;
    QList<float> l(block), r(block);
    while (!ended && left.size() < longest) {
        if (!music.renderOffline(l.data(), r.data(), block))
            return 1; // the player has said why on stderr
        left.append(l);
        right.append(r);
        // Delivers pending events between blocks, so done can be handled while rendering goes on.
        QCoreApplication::processEvents();
    }
    if (!ended) {
        std::fprintf(stderr, "rendertune: the tune did not end within ten minutes\n");
        return 1;
    }

    double peak = 0, sum = 0, quietRun = 0, longestQuiet = 0;
    // Levels are measured over tenth-of-a-second windows, and the last window may be shorter.
    const qsizetype window = rate / 10;
    for (qsizetype from = 0; from < left.size(); from += window) {
        const qsizetype to = std::min(left.size(), from + window);
        double windowSum = 0;
        for (qsizetype i = from; i < to; ++i) {
            peak = std::max({peak, double(std::abs(left[i])), double(std::abs(right[i]))});
            windowSum += double(left[i]) * left[i] + double(right[i]) * right[i];
        }
        sum += windowSum;
        // The window RMS averages the squares of both channels, hence 2 * frames. A window below
        // -50 dBFS lengthens the current quiet run and any louder window resets it; longestQuiet
        // keeps the longest run in seconds.
        const bool quiet = decibels(std::sqrt(windowSum / (2.0 * double(to - from)))) < -50;
        quietRun = quiet ? quietRun + double(to - from) / rate : 0;
        longestQuiet = std::max(longestQuiet, quietRun);
    }
    const double rms = std::sqrt(sum / (2.0 * double(left.size())));
    std::printf("length %.3f s, peak %.4f (%.1f dBFS), rms %.4f (%.1f dBFS), "
                "longest stretch below -50 dBFS %.1f s\n",
                double(left.size()) / rate, peak, decibels(peak), rms, decibels(rms), longestQuiet);

    QString why;
    if (!WavWriter::write(args[2], left, right, rate, &why)) {
        std::fprintf(stderr, "rendertune: cannot write %s: %s\n", qPrintable(args[2]),
                     qPrintable(why));
        return 1;
    }
    return 0;
}
