#include "musicprobe.h"

#include "fluidmusiccontrol.h"
#include "gameapp.h"
#include "midifileinfo.h"
#include "musiccontrol.h"
#include "stretchmatch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr double warmUpSeconds = 3.0;
// The recording must run before the game starts, whatever the machine's load.
constexpr int recordingWaitMs = 10000;
constexpr int recordingLatencyMs = 20;

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The tune of the play folder.
std::optional<MidiFileInfo> tuneInfo()
{
    QFile tune(QLatin1String(MusicControl::TuneFile));
    if (!tune.open(QIODevice::ReadOnly))
        return std::nullopt;
    return MidiFileInfo::parse(tune.readAll(), nullptr);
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

int MusicProbe::serverRate(const QString &address)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("--server=%1").arg(address), QStringLiteral("list"),
                 QStringLiteral("sinks"), QStringLiteral("short")});
    if (!pactl.waitForFinished(30000))
        return 0;
    // Read without a regular expression: its library's pages would count in
    // the peak memory of the game with music and not of the one without.
    for (const QByteArray &field : pactl.readAllStandardOutput().split('\t'))
        for (const QByteArray &word : field.split(' '))
            if (word.endsWith("Hz") && word.size() > 2)
                if (const int rate = word.chopped(2).toInt(); rate > 0)
                    return rate;
    return 0;
}

NextPass MusicProbe::loopGap(const QList<float> &mono, qint64 tuneFrames, int rate)
{
    qint64 start = 0;
    while (start < mono.size() && std::abs(mono[start]) < 1e-3f)
        ++start;
    const qint64 window = rate / 2, search = rate / 2;
    if (start + tuneFrames + search + window > mono.size()) {
        NextPass none;
        none.gap = -2;
        return none;
    }
    // The private servers' cycle (scripts/bench.sh): what they miss on a
    // busy machine is whole cycles of silence on its grid.
    constexpr qint64 serverCycleFrames = 2048;
    return findNextPass(mono, start, start, tuneFrames, window, search, 0, serverCycleFrames);
}

int MusicProbe::playGame(const QString &soundFont, const Server &server, double seconds,
                         const QString &cacheBase)
{
    const int rate = serverRate(server.address);
    // The sink's monitor, recorded by parec into a file, so that the game
    // spends nothing on the recording.
    QTemporaryDir recordings;
    const QString recorded = recordings.filePath(QStringLiteral("heard.raw"));
    QProcess parec;
    parec.setStandardOutputFile(recorded);
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--server=%1").arg(server.address),
                 QStringLiteral("--device=@DEFAULT_MONITOR@"), QStringLiteral("--raw"),
                 QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(rate),
                 QStringLiteral("--channels=2"),
                 QStringLiteral("--latency-msec=%1").arg(recordingLatencyMs)});
    const bool recording = rate > 0 && parec.waitForStarted(recordingWaitMs);
    // The recording starts once parec's stream runs, which on a loaded machine
    // may be long after parec does: the game starts once the first frames are
    // in, and where it started is told by how many were in by then (within
    // parec's latency). A fixed lead taken for the recording's start once gave
    // a first sound before the game's start.
    QElapsedTimer waited;
    waited.start();
    while (recording && QFileInfo(recorded).size() == 0 && waited.elapsed() < recordingWaitMs)
        QThread::msleep(10);
    const qint64 framesBeforeGame = QFileInfo(recorded).size() / qint64(2 * sizeof(float));

    // A start that finds the tune in the cache plays its first pass from there too.
    const bool fromCache = !QDir(cacheBase + QStringLiteral("/kvikkari"))
                                .entryList({QStringLiteral("tune-*.flac")}, QDir::Files)
                                .isEmpty();
    MusicSettings settings;
    settings.soundFont = soundFont;
    settings.cacheBase = cacheBase;
    settings.audioDrivers = {QStringLiteral("pulseaudio")};
    settings.fluidOptions.insert(QStringLiteral("audio.pulseaudio.server"), server.address);
    GameApp::prepare();
    GameApp game(settings);
    game.show();

    // Processor time of the game and of the server, from one moment to another.
    struct Stretch
    {
        QElapsedTimer wall;
        double game = 0, server = 0;
        void begin(qint64 serverPid)
        {
            wall.start();
            game = processCpuSeconds();
            server = otherCpuSeconds(serverPid);
        }
        void end(qint64 serverPid, const char *name)
        {
            const double elapsed = double(wall.nsecsElapsed()) / 1e9;
            const double serverNow = otherCpuSeconds(serverPid);
            std::printf("%s_seconds %.3f\n", name, elapsed);
            std::printf("%s_game_cpu %.4f\n", name, (processCpuSeconds() - game) / elapsed);
            std::printf("%s_server_cpu %.4f\n", name,
                        server < 0 || serverNow < 0 ? -1.0 : (serverNow - server) / elapsed);
        }
    };
    Stretch first, after;
    QTimer::singleShot(int(warmUpSeconds * 1000), [&] { first.begin(server.processId); });
    bool firstEnded = false;
    QObject::connect(game.music(), &MusicControl::done, game.music(), [&] {
        if (firstEnded)
            return;
        firstEnded = true;
        first.end(server.processId, "first");
        // The synthesizer is let go within a poll period of the end.
        QTimer::singleShot(int(warmUpSeconds * 1000), [&] {
            after.begin(server.processId);
            QTimer::singleShot(int(seconds * 1000), [&] {
                after.end(server.processId, "after");
                QCoreApplication::exit(0);
            });
        });
    });
    // A game that plays no music (no stream, no tune) never reaches the end
    // of the first pass: the measurement gives up instead of waiting forever.
    const std::optional<MidiFileInfo> tune = tuneInfo();
    const double firstPassLimit = (tune ? tune->lengthSeconds() : 0.0) + 60.0;
    QTimer::singleShot(int(firstPassLimit * 1000), [&] {
        if (firstEnded)
            return;
        std::fprintf(stderr, "music: the tune's first pass did not end within %.0f s\n",
                     firstPassLimit);
        QCoreApplication::exit(1);
    });
    const int rc = qApp->exec();
    const FluidEngine::Restarts restarts = game.music()->restarts();
    std::printf("first_from_cache %d\n", fromCache ? 1 : 0);
    std::printf("restarts %d\n", restarts.count);
    std::printf("underflows %d\n", game.music()->underflows());
    std::printf("rss_kb %ld\n", peakRssKb());
    std::printf("rate %d\n", rate);
    if (recording) {
        parec.terminate();
        parec.waitForFinished(10000);
        QFile file(recorded);
        const std::optional<MidiFileInfo> info =
            file.open(QIODevice::ReadOnly) ? tuneInfo() : std::nullopt;
        if (info) {
            const QByteArray bytes = file.readAll();
            QList<float> mono(bytes.size() / qsizetype(2 * sizeof(float)));
            for (qsizetype i = 0; i < mono.size(); ++i) {
                float lr[2];
                std::memcpy(lr, bytes.constData() + i * qsizetype(sizeof lr), sizeof lr);
                mono[i] = 0.5f * (lr[0] + lr[1]);
            }
            const qint64 tuneFrames = std::llround(info->lengthSeconds() * rate);
            qsizetype firstSound = 0;
            while (firstSound < mono.size() && std::abs(mono[firstSound]) < 1e-3f)
                ++firstSound;
            if (firstSound < mono.size())
                std::printf("first_sound_ms %.0f\n",
                            double(firstSound - framesBeforeGame) * 1000.0 / rate);
            const NextPass next = loopGap(mono, tuneFrames, rate);
            std::printf("recorded_gap_frames %lld\n", static_cast<long long>(next.gap));
            std::printf("compared_seconds %.1f\n", double(next.comparison.compared) / rate);
            std::printf("server_silence_frames %lld\n",
                        static_cast<long long>(next.comparison.insertedInEarlier +
                                               next.comparison.insertedInLater +
                                               next.comparison.replaced));
            std::printf("passes_alike %d\n", next.comparison.largestDifference < 1e-3 ? 1 : 0);
        }
    }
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

int MusicProbe::synthesize(const QString &soundFont, double seconds, double rate)
{
    MusicSettings settings;
    settings.soundFont = soundFont;
    settings.sampleRate = rate;
    settings.audioDrivers.clear();
    FluidMusicControl music(settings);
    QObject::connect(&music, &MusicControl::done, &music, [&music] {
        music.setCommand(MusicControl::Command::Prev);
        music.setCommand(MusicControl::Command::Play);
    });
    music.setFileName(QLatin1String(MusicControl::TuneFile));
    music.setCommand(MusicControl::Command::Open);
    music.setCommand(MusicControl::Command::Play);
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
