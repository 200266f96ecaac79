// Drives the music control the way the window does, in its own process, so a
// test can see the whole of standard error. Options:
//   --soundfont PATH   --drivers a,b (empty: offline)   --option key=value
//   --no-close (quit without Close)   --at-once (destroy without waiting)
//   --end-after MS (run the event loop that long, then end as the game does,
//                   saying "started" and "ending" on stdout)
#include "fluidmusiccontrol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption soundFont(QStringLiteral("soundfont"), {}, QStringLiteral("path"));
    const QCommandLineOption drivers(QStringLiteral("drivers"), {}, QStringLiteral("list"));
    const QCommandLineOption option(QStringLiteral("option"), {}, QStringLiteral("key=value"));
    const QCommandLineOption noClose(QStringLiteral("no-close"));
    const QCommandLineOption atOnce(QStringLiteral("at-once"));
    const QCommandLineOption endAfter(QStringLiteral("end-after"), {}, QStringLiteral("ms"));
    parser.addOptions({soundFont, drivers, option, noClose, atOnce, endAfter});
    parser.process(app);

    MusicSettings settings;
    if (parser.isSet(soundFont))
        settings.soundFont = parser.value(soundFont);
    if (parser.isSet(drivers))
        settings.audioDrivers = parser.value(drivers).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &pair : parser.values(option))
        settings.fluidOptions.insert(pair.section(QLatin1Char('='), 0, 0),
                                     pair.section(QLatin1Char('='), 1));

    auto music = std::make_unique<FluidMusicControl>(settings);
    music->setFileName(QStringLiteral("Musa.mid"));
    music->setCommand(MusicControl::Command::Open);
    music->setCommand(MusicControl::Command::Play);
    if (parser.isSet(atOnce))
        return 0;
    if (parser.isSet(endAfter)) {
        std::printf("started\n");
        std::fflush(stdout);
        QTimer::singleShot(parser.value(endAfter).toInt(), &app, &QCoreApplication::quit);
        app.exec();
        std::printf("ending\n");
        std::fflush(stdout);
        music.reset();
        return 0;
    }
    music->waitForIdle();
    // What the window answers when the tune ends.
    music->setCommand(MusicControl::Command::Prev);
    music->setCommand(MusicControl::Command::Play);
    if (!parser.isSet(noClose)) {
        music->setCommand(MusicControl::Command::Close);
        music->waitForIdle();
    }
    music.reset();
    return 0;
}
