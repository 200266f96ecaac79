#include "musicprobe.h"

#include "fluidmusiccontrol.h"
#include "gameapp.h"
#include "musiccontrol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr double warmUpSeconds = 3.0;

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

double MusicProbe::processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double MusicProbe::otherCpuSeconds(qint64 processId)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (processId <= 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which may hold spaces, in parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

int MusicProbe::playGame(const QString &soundFont, const Server &server, double seconds)
{
    MusicSettings settings;
    settings.soundFont = soundFont;
    settings.audioDrivers = {QStringLiteral("pulseaudio")};
    settings.fluidOptions.insert(QStringLiteral("audio.pulseaudio.server"), server.address);
    GameApp::prepare();
    GameApp game(settings);
    game.show();

    double gameCpu = 0, serverCpu = 0;
    QElapsedTimer wall;
    QTimer::singleShot(int(warmUpSeconds * 1000), [&] {
        wall.start();
        gameCpu = processCpuSeconds();
        serverCpu = otherCpuSeconds(server.processId);
        QTimer::singleShot(int(seconds * 1000), [&] {
            const double elapsed = double(wall.nsecsElapsed()) / 1e9;
            gameCpu = processCpuSeconds() - gameCpu;
            serverCpu = serverCpu < 0 ? -1 : otherCpuSeconds(server.processId) - serverCpu;
            QCoreApplication::exit(0);
            std::printf("seconds %.3f\n", elapsed);
            std::printf("game_cpu %.4f\n", gameCpu / elapsed);
            std::printf("server_cpu %.4f\n", serverCpu < 0 ? -1.0 : serverCpu / elapsed);
        });
    });
    const int rc = qApp->exec();
    const FluidEngine::Restarts restarts = game.music()->restarts();
    std::printf("restarts %d\n", restarts.count);
    std::printf("gap_frames %lld\n", static_cast<long long>(restarts.longestGapFrames));
    std::printf("rss_kb %ld\n", peakRssKb());
    std::fflush(stdout);
    return rc;
}

int MusicProbe::playSilentGame(double seconds)
{
    GameApp::prepare();
    GameApp game(std::nullopt);
    game.show();
    QTimer::singleShot(int((warmUpSeconds + seconds) * 1000), [] { QCoreApplication::exit(0); });
    const int rc = qApp->exec();
    std::printf("rss_kb %ld\n", peakRssKb());
    std::fflush(stdout);
    return rc;
}

int MusicProbe::synthesize(const QString &soundFont, double seconds)
{
    MusicSettings settings;
    settings.soundFont = soundFont;
    settings.audioDrivers.clear();
    FluidMusicControl music(settings);
    QObject::connect(&music, &MusicControl::done, &music, [&music] {
        music.setCommand(QStringLiteral("Prev"));
        music.setCommand(QStringLiteral("Play"));
    });
    music.setDeviceType(QStringLiteral("Sequencer"));
    music.setFileName(QLatin1String(MusicControl::TuneFile));
    music.setCommand(QStringLiteral("Open"));
    music.setCommand(QStringLiteral("Play"));
    music.waitForIdle();

    constexpr int block = 4096;
    std::vector<float> left(block), right(block);
    const auto render = [&](double forSeconds) {
        for (qint64 done = 0; done < qint64(forSeconds * settings.sampleRate); done += block) {
            if (!music.renderOffline(left.data(), right.data(), block))
                return false;
            QCoreApplication::processEvents();
            music.waitForIdle();
        }
        return true;
    };
    if (!render(warmUpSeconds))
        return 1;
    const double before = processCpuSeconds();
    if (!render(seconds))
        return 1;
    std::printf("synth_cpu %.4f\n", (processCpuSeconds() - before) / seconds);
    std::printf("restarts %d\n", music.restarts().count);
    std::printf("rss_kb %ld\n", peakRssKb());
    std::fflush(stdout);
    return 0;
}
