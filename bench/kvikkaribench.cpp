// Plays whole games in the real event loop, with the real pace and real key
// presses, and prints one line per figure. Run it under an X server (the
// README's bench command starts Xvfb).
//
//   kvikkari_bench [--games-only | --startup-only] [--startups N]

#include "gameapp.h"
#include "playedgame.h"
#include "startupprobe.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size() - 1) + 0.5));
    return v[i];
}

std::vector<double> magnitudes(std::vector<double> v)
{
    for (double &x : v)
        x = std::abs(x);
    return v;
}

// A play folder of its own, so a benchmark never touches a player's table.
bool enterPlayFolder(QTemporaryDir &dir)
{
    const QString assets = QStringLiteral(KVIKKARI_ASSETS);
    for (const char *name : {"Parhaat.txt", "Musa.mid"})
        QFile::copy(assets + QLatin1Char('/') + QLatin1String(name),
                    dir.filePath(QLatin1String(name)));
    return QDir::setCurrent(dir.path());
}

int childGame(bool music)
{
    QTemporaryDir dir;
    if (!enterPlayFolder(dir))
        return 1;
    std::optional<MusicSettings> settings;
    if (music) {
        settings = MusicSettings{};
        settings->audioDrivers = {QStringLiteral("null")};
    }
    GameApp game(settings);
    game.show();
    PlayedGame played(game);
    QTimer::singleShot(1000, &played, &PlayedGame::start);
    const int rc = qApp->exec();
    const PlayedGame::Figures f = played.figures();
    const std::vector<double> err = magnitudes(f.turnErrorMs);
    std::printf("turns %zu\n", f.turnErrorMs.size() + 1);
    std::printf("cpu %.4f\n", f.cpuShare);
    std::printf("wall %.2f\n", f.wallSeconds);
    std::printf("turn_err_median %.3f\n", percentile(err, 50));
    std::printf("turn_err_p99 %.3f\n", percentile(err, 99));
    std::printf("turn_err_max %.3f\n", percentile(err, 100));
    std::printf("pop_paint_median %.3f\n", percentile(f.popPaintMs, 50));
    std::printf("pop_paint_p99 %.3f\n", percentile(f.popPaintMs, 99));
    std::printf("pop_paint_max %.3f\n", percentile(f.popPaintMs, 100));
    std::printf("pops %zu\n", f.popPaintMs.size());
    std::printf("rss_kb %ld\n", f.peakRssKb);
    return rc;
}

int childStartup(bool bare)
{
    // As the game starts: its play folder, its music, its window.
    QTemporaryDir dir;
    if (!enterPlayFolder(dir))
        return 1;
    if (bare) {
        QWidget window;
        window.setFixedSize(454, 276);
        window.move(150, 130);
        StartupProbe probe(&window);
        window.show();
        return qApp->exec();
    }
    GameApp::prepare(*qApp);
    GameApp game;
    StartupProbe probe(&game.form());
    game.show();
    return qApp->exec();
}

QMap<QString, double> runChild(const QStringList &args, qint64 *startedNs = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (startedNs)
        *startedNs = StartupProbe::monotonicNs();
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    QMap<QString, double> out;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> kv = line.split(' ');
        if (kv.size() == 2)
            out.insert(QString::fromLatin1(kv[0]), kv[1].toDouble());
    }
    return out;
}

void reportGame(const char *label, const QMap<QString, double> &f)
{
    std::printf("%s: processor share %.2f%% over %.1f s and %d turns\n", label, 100 * f["cpu"],
                f["wall"], int(f["turns"]));
    std::printf("%s: turn length error median %.3f ms, 99th percentile %.3f ms, max %.3f ms\n",
                label, f["turn_err_median"], f["turn_err_p99"], f["turn_err_max"]);
    std::printf(
        "%s: tick to first painted pop median %.2f ms, 99th percentile %.2f ms, max %.2f ms "
        "(%d pops)\n",
        label, f["pop_paint_median"], f["pop_paint_p99"], f["pop_paint_max"], int(f["pops"]));
    std::printf("%s: peak resident memory %.1f MB\n", label, f["rss_kb"] / 1024.0);
    std::fflush(stdout);
}

int parent(const QStringList &args)
{
    const bool games = !args.contains(QStringLiteral("--startup-only"));
    const bool startups = !args.contains(QStringLiteral("--games-only"));
    int n = 15;
    if (const qsizetype i = args.indexOf(QStringLiteral("--startups"));
        i >= 0 && i + 1 < args.size())
        n = args[i + 1].toInt();
    if (games) {
        reportGame("without music", runChild({QStringLiteral("--child"), QStringLiteral("game")}));
        reportGame("with music",
                   runChild({QStringLiteral("--child"), QStringLiteral("game-music")}));
    }
    if (startups) {
        std::vector<double> game, bare;
        for (int i = 0; i < n; ++i) {
            for (bool isBare : {false, true}) {
                qint64 started = 0;
                const auto out =
                    runChild({QStringLiteral("--child"),
                              isBare ? QStringLiteral("bare") : QStringLiteral("startup")},
                             &started);
                const double ms = (out.value(QStringLiteral("painted")) - double(started)) / 1e6;
                (isBare ? bare : game).push_back(ms);
            }
        }
        const double g = percentile(game, 50), b = percentile(bare, 50);
        std::printf("start-up to first painted frame: game %.1f ms, bare Qt window %.1f ms, ratio "
                    "%.2f (medians of %d)\n",
                    g, b, b > 0 ? g / b : 0, n);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3 || std::strcmp(argv[1], "--child") != 0) {
        QCoreApplication app(argc, argv);
        return parent(app.arguments().mid(1));
    }
    QApplication app(argc, argv);
    const QString mode = QString::fromLatin1(argv[2]);
    if (mode == QLatin1String("game") || mode == QLatin1String("game-music"))
        return childGame(mode == QLatin1String("game-music"));
    return childStartup(mode == QLatin1String("bare"));
}
