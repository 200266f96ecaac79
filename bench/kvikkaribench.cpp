// Plays whole games in the real event loop, with the real pace and real key
// presses, and prints one line per figure. Run it under an X server (the
// README's bench command starts Xvfb).
//
//   kvikkari_bench [--games-only | --startup-only | --music-only] [--startups N]
//                  [--pulse-server ADDRESS --pulse-pid PID [--server-name NAME]]
//                  [--soundfont PATH]... [--music-seconds S (after the first pass)] [--quick]
//
// --quick runs every part as briefly as it can (games cut short, two
// start-ups, the music with the first soundfont only, for the tune's first
// pass and a few seconds after it), to show that each still works; its
// figures are rough.
//
// The music figures need a sound server: scripts/bench.sh starts a private
// PulseAudio (and PipeWire) with a null sink and names every installed General
// MIDI soundfont.

#include "boxframe.h"
#include "diagnostics.h"
#include "dialogs.h"
#include "displayplatform.h"
#include "gameapp.h"
#include "gamefont.h"
#include "gamewindowkind.h"
#include "highscorefile.h"
#include "modaldialogs.h"
#include "musiccontrol.h"
#include "musicprobe.h"
#include "playedgame.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "startupprobe.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// How long a game of a quick run lasts; the parent hands it to its children.
constexpr char QuickGameSeconds[] = "KVIKKARI_BENCH_GAME_SECONDS";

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
    for (const char *name : {HighScoreFile::DefaultName, MusicControl::TuneFile})
        QFile::copy(assets + QLatin1Char('/') + QLatin1String(name),
                    dir.filePath(QLatin1String(name)));
    return QDir::setCurrent(dir.path());
}

// The claim is decided on the event loop; in a fresh folder at once.
bool claimedFirst(SingleInstance &playFolder)
{
    QEventLoop wait;
    SingleInstance::Claim claim = SingleInstance::Claim::NoAnswer;
    QObject::connect(&playFolder, &SingleInstance::decided, &wait, [&](SingleInstance::Claim c) {
        claim = c;
        wait.quit();
    });
    playFolder.claim();
    wait.exec();
    return claim == SingleInstance::Claim::First;
}

// A game that reaches its last tick ends as any game ends, with the score box
// and perhaps the name box; the scripted player answers them at once, so that
// the figures hold the game alone.
class AnsweredDialogs : public Dialogs
{
public:
    void message(QWidget *, const QString &) override {}
    QString input(QWidget *, const QString &, const QString &, const QString &) override
    {
        return QStringLiteral("Bench");
    }
};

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
    AnsweredDialogs dialogs;
    Form1Services services;
    services.dialogs = &dialogs;
    GameApp game(settings, services);
    game.show();
    PlayedGame played(game);
    QTimer::singleShot(1000, &played, &PlayedGame::start);
    // A quick run cuts the game short, as a shutdown would.
    if (const int seconds = qEnvironmentVariableIntValue(QuickGameSeconds); seconds > 0) {
        QTimer::singleShot(1000 + seconds * 1000, &played, [&] {
            played.stop();
            game.form().closeWithoutBoxes();
            QCoreApplication::exit(0);
        });
    }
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

// A moment of the start-up, on the monotonic clock, for the parent to place.
void stamp(const char *moment)
{
    std::printf("%s %lld\n", moment, static_cast<long long>(StartupProbe::monotonicNs()));
}

// The bare Qt window the game is measured against: the same size and place,
// and the same three-item menu bar, so that the font database and the menu
// bar's text cost both sides alike.
int childBare(int argc, char *argv[])
{
    stamp("main");
    QApplication app(argc, argv);
    stamp("qt");
    QTemporaryDir dir;
    if (!enterPlayFolder(dir))
        return 1;
    QMainWindow window;
    for (const char *menu : {"&Peli", "&Nappulat", "&Ohje"})
        window.menuBar()->addMenu(QString::fromUtf8(menu));
    window.setFixedSize(454, 276);
    window.move(150, 130);
    stamp("window");
    window.show();
    stamp("shown");
    // Installed last, it sees the first paint first.
    StartupProbe probe(&window);
    return app.exec();
}

// The game as main() starts it, in a play folder of its own with its tune.
// `music` false leaves the music out, to show what starting it costs.
int childGameStartup(int argc, char *argv[], bool music)
{
    stamp("main");
    std::string problem;
    if (!DisplayPlatform::choose(argc, argv, &problem)) {
        Diagnostics::warn(QString::fromStdString(problem));
        return 1;
    }
    stamp("display");
    QApplication app(argc, argv);
    stamp("qt");
    QTemporaryDir dir;
    if (!enterPlayFolder(dir))
        return 1;
    // The font apart from the rest of GameApp::prepare, which repeats it at
    // no cost.
    GameFont::install();
    stamp("font");
    GameApp::prepare();
    stamp("prepared");
    SignalWatcher endSignals({SIGTERM, SIGINT, SIGHUP});
    SingleInstance playFolder(SingleInstance::currentFolder());
    if (!claimedFirst(playFolder))
        return 1;
    stamp("lock");
    std::optional<MusicSettings> settings;
    if (music)
        settings = MusicSettings{};
    GameApp game(settings);
    stamp("window");
    game.show();
    stamp("shown");
    // Installed after the game's own wait for its first frame, it sees the
    // first paint first: what the game puts off until then does not count.
    StartupProbe probe(&game.form());
    return app.exec();
}

// Each suspect of a slow start, timed alone, in the order the game meets
// them, with the time since the one before printed in milliseconds.
int childParts(int argc, char *argv[])
{
    qint64 before = StartupProbe::monotonicNs();
    const auto part = [&before](const char *name) {
        const qint64 now = StartupProbe::monotonicNs();
        std::printf("%s %.3f\n", name, double(now - before) / 1e6);
        before = now;
    };
    std::string problem;
    if (!DisplayPlatform::choose(argc, argv, &problem))
        return 1;
    part("display_check");
    QApplication app(argc, argv);
    part("qt");
    QTemporaryDir dir;
    if (!enterPlayFolder(dir))
        return 1;
    before = StartupProbe::monotonicNs();
    GameFont::install();
    part("font_database");
    ModalDialogs::useFinnishQtTexts();
    part("translations");
    GameApp::useGameIcon();
    part("icon");
    {
        SignalWatcher endSignals({SIGTERM, SIGINT, SIGHUP});
        part("signals");
        SingleInstance playFolder(SingleInstance::currentFolder());
        if (!claimedFirst(playFolder))
            return 1;
        part("lock_and_socket");
        GameApp game(std::nullopt);
        part("window_without_music");
        game.form().winId();
        part("native_window");
        GameWindowKind::tellWindowManager(&game.form());
        part("x11_hints");
        BoxFrame::ask(&game.form());
        part("frame_question");
    }
    return 0;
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

void reportMusic(const QString &soundFont, const char *start, const QByteArray &server,
                 const QMap<QString, double> &game, const QMap<QString, double> &synth,
                 const QMap<QString, double> &silent)
{
    const QByteArray name = QFileInfo(soundFont).fileName().toUtf8() + ", " + start;
    const char *font = name.constData();
    const char *through = server.constData();
    if (!game.contains(QStringLiteral("after_game_cpu")) ||
        !synth.contains(QStringLiteral("synth_cpu"))) {
        std::printf("music through %s, %s: no figures (the game or the synthesis failed)\n",
                    through, font);
        std::fflush(stdout);
        return;
    }
    const double first = game["first_game_cpu"], after = game["after_game_cpu"],
                 firstServer = game["first_server_cpu"], afterServer = game["after_server_cpu"],
                 sy = synth["synth_cpu"];
    std::printf("music through %s at %d Hz, %s: game %.2f%% of a core during the first pass "
                "(%s), %.2f%% after it (from the cache, over %.0f s); synthesis alone "
                "%.2f%%; after / synthesis alone %.2f\n",
                through, int(game["rate"]), font, 100 * first,
                game["first_from_cache"] > 0 ? "from the cache" : "synthesized", 100 * after,
                game["after_seconds"], 100 * sy, sy > 0 ? after / sy : 0);
    std::printf("music through %s, %s: sound server %.2f%% of a core during the first pass, "
                "%.2f%% after it\n",
                through, font, 100 * firstServer, 100 * afterServer);
    std::printf("music through %s, %s: peak resident memory %.1f MB in the game (%.1f MB "
                "synthesizing alone, no window)\n",
                through, font, game["rss_kb"] / 1024.0, synth["rss_kb"] / 1024.0);
    if (silent.contains(QStringLiteral("rss_kb")))
        std::printf("music through %s, %s: the music's share of peak memory %.1f MB (%.1f MB with "
                    "music, %.1f MB without)\n",
                    through, font, (game["rss_kb"] - silent["rss_kb"]) / 1024.0,
                    game["rss_kb"] / 1024.0, silent["rss_kb"] / 1024.0);
    if (game.contains(QStringLiteral("first_sound_ms")))
        std::printf("music through %s, %s: first sound on the sink %.0f ms after the game "
                    "started (the window and the synthesizer made meanwhile)\n",
                    through, font, game["first_sound_ms"]);
    if (game.contains(QStringLiteral("recorded_gap_frames")) && game["recorded_gap_frames"] > -2) {
        std::printf("music through %s, %s: where the tune starts over, %d frames between its last "
                    "and its first (recorded from the sink; 0 is seamless, below 0 an overlap)\n",
                    through, font, int(game["recorded_gap_frames"]));
        std::printf("music through %s, %s: the second pass %s the first over %.0f s; the server "
                    "ran out of the tune %d times, and put %d frames of silence of its own into "
                    "the passes\n",
                    through, font, game["passes_alike"] > 0 ? "sounds as" : "differs from",
                    game["compared_seconds"], int(game["underflows"]),
                    int(game["server_silence_frames"]));
    } else
        std::printf("music through %s, %s: the loop's gap not measured (no recording)\n", through,
                    font);
    std::fflush(stdout);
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
    const bool musicOnly = args.contains(QStringLiteral("--music-only"));
    const bool games = !args.contains(QStringLiteral("--startup-only")) && !musicOnly;
    const bool startups = !args.contains(QStringLiteral("--games-only")) && !musicOnly;
    const bool music = !args.contains(QStringLiteral("--games-only")) &&
                       !args.contains(QStringLiteral("--startup-only"));
    const auto value = [&args](const char *option, const QString &fallback = {}) {
        const qsizetype i = args.indexOf(QLatin1String(option));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const bool quick = args.contains(QStringLiteral("--quick"));
    if (quick)
        qputenv(QuickGameSeconds, "5");
    int n = quick ? 2 : 15;
    if (const qsizetype i = args.indexOf(QStringLiteral("--startups"));
        i >= 0 && i + 1 < args.size())
        n = args[i + 1].toInt();
    if (games) {
        reportGame("without music", runChild({QStringLiteral("--child"), QStringLiteral("game")}));
        reportGame("with music, FluidSynth's file driver into /dev/null, default soundfont",
                   runChild({QStringLiteral("--child"), QStringLiteral("game-music")}));
    }
    if (startups) {
        // Turn about, so that a change in the machine's load falls on all
        // three alike, and each goes first in turn, so that none gains or
        // loses by its place. Every moment is taken from the parent's start
        // of the process; each figure is a median over the runs.
        const QStringList kinds{QStringLiteral("startup"), QStringLiteral("bare"),
                                QStringLiteral("startup-quiet")};
        QMap<QString, QMap<QString, std::vector<double>>> at; // kind -> moment -> ms
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < kinds.size(); ++k) {
                const QString &kind = kinds[(i + k) % kinds.size()];
                qint64 started = 0;
                const auto out = runChild({QStringLiteral("--child"), kind}, &started);
                for (auto it = out.cbegin(); it != out.cend(); ++it)
                    at[kind][it.key()].push_back((it.value() - double(started)) / 1e6);
            }
        }
        const auto median = [&at](const QString &kind, const char *moment) {
            return percentile(at[kind][QLatin1String(moment)], 50);
        };
        const double g = median(QStringLiteral("startup"), "painted");
        const double b = median(QStringLiteral("bare"), "painted");
        const double q = median(QStringLiteral("startup-quiet"), "painted");
        std::printf("start-up to first painted frame: game %.1f ms, bare Qt window with the same "
                    "menu bar %.1f ms, ratio %.2f; game without music %.1f ms (medians of %d)\n",
                    g, b, b > 0 ? g / b : 0, q, n);
        // Where the time goes: each step's median end, less the one before.
        const auto steps = [&median](const QString &kind,
                                     std::initializer_list<const char *> moments) {
            QString line;
            double before = 0;
            for (const char *moment : moments) {
                const double end = median(kind, moment);
                line += QStringLiteral(", %1 %2")
                            .arg(QLatin1String(moment))
                            .arg(end - before, 0, 'f', 1);
                before = end;
            }
            return line.mid(2);
        };
        std::printf("start-up of the game, ms per step: %s\n",
                    qPrintable(steps(QStringLiteral("startup"),
                                     {"main", "display", "qt", "font", "prepared", "lock", "window",
                                      "shown", "painted"})));
        std::printf("start-up of the game without music, ms per step: %s\n",
                    qPrintable(steps(QStringLiteral("startup-quiet"),
                                     {"main", "display", "qt", "font", "prepared", "lock", "window",
                                      "shown", "painted"})));
        std::printf("start-up of the bare window, ms per step: %s\n",
                    qPrintable(steps(QStringLiteral("bare"),
                                     {"main", "qt", "window", "shown", "painted"})));
        QMap<QString, std::vector<double>> parts;
        QStringList order;
        for (int i = 0; i < n; ++i) {
            const auto out = runChild({QStringLiteral("--child"), QStringLiteral("parts")});
            for (auto it = out.cbegin(); it != out.cend(); ++it)
                parts[it.key()].push_back(it.value());
        }
        QString line;
        for (const char *name : {"display_check", "qt", "font_database", "translations", "icon",
                                 "signals", "lock_and_socket", "window_without_music",
                                 "native_window", "x11_hints", "frame_question"})
            line += QStringLiteral(", %1 %2")
                        .arg(QLatin1String(name))
                        .arg(percentile(parts[QLatin1String(name)], 50), 0, 'f', 2);
        std::printf("start-up parts, each alone, ms: %s\n", qPrintable(line.mid(2)));
        std::fflush(stdout);
    }
    if (music) {
        const QString server = value("--pulse-server");
        const QString pid = value("--pulse-pid", QStringLiteral("0"));
        // After the tune's first pass (a minute), which is measured too.
        const QString seconds =
            value("--music-seconds", quick ? QStringLiteral("3") : QStringLiteral("20"));
        const QByteArray serverName = value("--server-name", QStringLiteral("PulseAudio")).toUtf8();
        QStringList fonts;
        for (qsizetype i = 0; i + 1 < args.size(); ++i)
            if (args[i] == QLatin1String("--soundfont"))
                fonts.append(args[i + 1]);
        // Each soundfont takes the tune's whole first pass; a quick run shows the lines with one.
        if (quick && fonts.size() > 1)
            fonts.resize(1);
        if (server.isEmpty() || fonts.isEmpty()) {
            std::printf("music: not measured (needs --pulse-server and --soundfont; "
                        "scripts/bench.sh gives them)\n");
        }
        // The game without music, once for every soundfont of this run.
        QMap<QString, double> silent;
        if (!server.isEmpty() && !fonts.isEmpty())
            silent = runChild({QStringLiteral("--child"), QStringLiteral("music-none"), seconds});
        for (const QString &font : std::as_const(fonts)) {
            if (server.isEmpty())
                break;
            // A first start fills the tune's cache, a second start plays from it.
            QTemporaryDir cache;
            const auto game = runChild({QStringLiteral("--child"), QStringLiteral("music-game"),
                                        font, server, pid, seconds, cache.path()});
            const auto cached = runChild({QStringLiteral("--child"), QStringLiteral("music-game"),
                                          font, server, pid, seconds, cache.path()});
            // Side by side: the synthesizer alone at the rate the game played at.
            const QString rate = QString::number(game.value(QStringLiteral("rate"), 44100));
            const auto synth = runChild(
                {QStringLiteral("--child"), QStringLiteral("music-synth"), font, seconds, rate});
            reportMusic(font, "first start", serverName, game, synth, silent);
            reportMusic(font, "cached start", serverName, cached, synth, silent);
        }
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
    const QString mode = QString::fromLatin1(argv[2]);
    // These make their QApplication themselves, as the game's main() does.
    if (mode == QLatin1String("bare"))
        return childBare(argc, argv);
    if (mode == QLatin1String("parts"))
        return childParts(argc, argv);
    if (mode == QLatin1String("startup") || mode == QLatin1String("startup-quiet"))
        return childGameStartup(argc, argv, mode == QLatin1String("startup"));
    if (mode == QLatin1String("music-synth") && argc >= 6) {
        QCoreApplication app(argc, argv);
        QTemporaryDir dir;
        if (!enterPlayFolder(dir))
            return 1;
        return MusicProbe::synthesize(QString::fromLocal8Bit(argv[3]), std::atof(argv[4]),
                                      std::atof(argv[5]));
    }
    QApplication app(argc, argv);
    if (mode == QLatin1String("music-game") && argc >= 8) {
        QTemporaryDir dir;
        if (!enterPlayFolder(dir))
            return 1;
        return MusicProbe::playGame(QString::fromLocal8Bit(argv[3]),
                                    {QString::fromLocal8Bit(argv[4]), std::atoll(argv[5])},
                                    std::atof(argv[6]), QString::fromLocal8Bit(argv[7]));
    }
    if (mode == QLatin1String("music-none") && argc >= 4) {
        QTemporaryDir dir;
        if (!enterPlayFolder(dir))
            return 1;
        return MusicProbe::playSilentGame(std::atof(argv[3]));
    }
    if (mode == QLatin1String("game") || mode == QLatin1String("game-music"))
        return childGame(mode == QLatin1String("game-music"));
    std::fprintf(stderr, "kvikkari_bench: unknown child %s\n", argv[2]);
    return 1;
}
