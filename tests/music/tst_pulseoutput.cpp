// The music as players hear it: through a sound server of the test's own
// (PulseAudio, or PipeWire with its Pulse server), whose null sink's monitor
// is recorded with parec. The tune must be heard at the level the offline
// render has, start over on the frame after its end, fall silent at once when the
// player closes or goes away, come back when the server is restarted, and
// never hold up the program's end, whatever the server does.
#include "fixturetune.h"
#include "fluidmusiccontrol.h"
#include "midifileinfo.h"
#include "pulseserver.h"
#include "stretchmatch.h"

#include <QtTest>

#include <QMutex>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int rate = PulseServer::rate;
constexpr float audible = FixtureTune::audible;

double decibels(double level)
{
    return 20.0 * std::log10(std::max(level, 1e-12));
}

double rmsDb(const QList<float> &samples, qsizetype from, qsizetype count)
{
    double sum = 0;
    const qsizetype end = std::min(samples.size(), from + count);
    for (qsizetype i = from; i < end; ++i)
        sum += double(samples[i]) * samples[i];
    return decibels(std::sqrt(sum / double(std::max<qsizetype>(1, end - from))));
}

qsizetype firstAudible(const QList<float> &samples, qsizetype from = 0)
{
    for (qsizetype i = from; i < samples.size(); ++i)
        if (std::abs(samples[i]) >= audible)
            return i;
    return -1;
}

qsizetype lastAudible(const QList<float> &samples)
{
    for (qsizetype i = samples.size() - 1; i >= 0; --i)
        if (std::abs(samples[i]) >= audible)
            return i;
    return -1;
}

// Counts the opens of a file by any process, through fanotify (root only).
class OpenWatch
{
public:
    explicit OpenWatch(const QString &path)
        : m_fd(::fanotify_init(FAN_CLASS_NOTIF | FAN_NONBLOCK | FAN_CLOEXEC, O_RDONLY))
    {
        if (m_fd >= 0 && ::fanotify_mark(m_fd, FAN_MARK_ADD, FAN_OPEN, AT_FDCWD,
                                         QFile::encodeName(path).constData()) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool watching() const { return m_fd >= 0; }
    int opens()
    {
        int count = 0;
        alignas(fanotify_event_metadata) char events[4096];
        for (ssize_t n; (n = ::read(m_fd, events, sizeof events)) > 0;) {
            auto *event = reinterpret_cast<fanotify_event_metadata *>(events);
            for (; FAN_EVENT_OK(event, n); event = FAN_EVENT_NEXT(event, n)) {
                ++count;
                if (event->fd >= 0)
                    ::close(event->fd);
            }
        }
        return count;
    }

private:
    int m_fd;
};

QStringList entries(const QString &cacheBase)
{
    return QDir(cacheBase + QStringLiteral("/kvikkari"))
        .entryList({QStringLiteral("tune-*.flac")}, QDir::Files | QDir::System);
}

} // namespace

class TestPulseOutput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void heardAtTheLevelOfTheOfflineRender();
    void theMixerKnowsWhoPlays();
    void loopsSeamlesslyToTheSample_data();
    void loopsSeamlesslyToTheSample();
    void aBadCacheFallsBackWithOneLine_data();
    void aBadCacheFallsBackWithOneLine();
    void aSwitchedSoundFontOrTuneRendersAfresh_data();
    void aSwitchedSoundFontOrTuneRendersAfresh();
    void aSwitchDuringTheFirstPassChangesNothingInThisRun();
    void anUnusableCacheCostsOnlyTheCache_data();
    void anUnusableCacheCostsOnlyTheCache();
    void silentAtOnceAfterStop_data();
    void silentAtOnceAfterStop();
    void aServerThatDoesNotAnswerIsGivenUp();
    void goingAwayNeverWaitsOnAServerThatDoesNotAnswer();
    void comesBackWhenTheServerDoes();
    void endsPromptlyWhenTheServerDoesNotAnswer_data();
    void endsPromptlyWhenTheServerDoesNotAnswer();

private:
    QStringList reports();

    // The control as the window drives it, playing through the test's server.
    std::unique_ptr<FluidMusicControl> play(const QString &tune, bool answerDone = true,
                                            int answerMs = 5000, const QString &cacheBase = {},
                                            const QString &soundFont = {});
    // Plays the tune until its cache entry is there; false when it never comes.
    bool fillCache(const QString &tune, const QString &cacheBase, const QString &soundFont);
    QString writeTune(const QString &name, const QByteArray &bytes);

    PulseServer m_server;
    QTemporaryDir m_dir;
    QString m_fixture;
    QString m_musa;
    QString m_busy;
    // A private copy of the small soundfont: what opens it is this test's player alone.
    QString m_font;
    // Lines come from the player's threads.
    QMutex m_reportsMutex;
    QStringList m_reports;
};

QStringList TestPulseOutput::reports()
{
    QMutexLocker lock(&m_reportsMutex);
    return m_reports;
}

void TestPulseOutput::initTestCase()
{
    const QStringList missing = m_server.missingPrograms();
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("%1 needs %2 (scripts/deps.sh test installs them)")
                            .arg(m_server.name(), missing.join(QStringLiteral(", ")))));
    QVERIFY(QFile::exists(MusicSettings().soundFont));
    QString why;
    bool cannotRun = false;
    if (!m_server.start(&why, &cannotRun)) {
        if (cannotRun)
            QSKIP(qPrintable(QStringLiteral("%1 cannot run here: %2").arg(m_server.name(), why)));
        QFAIL(qPrintable(why));
    }
    qInfo("playing through %s", qPrintable(m_server.name()));
    QVERIFY(m_dir.isValid());
    m_fixture = m_dir.filePath(QStringLiteral("fixture.mid"));
    QFile file(m_fixture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(FixtureTune::oneNote()) > 0);
    file.close();
    m_musa = QStringLiteral(KVIKKARI_SOURCE_DIR "/assets/Musa.mid");
    m_busy = writeTune(QStringLiteral("busy.mid"), FixtureTune::busy());
    m_font = m_dir.filePath(QStringLiteral("font.sf2"));
    QVERIFY(QFile::copy(QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"), m_font));
}

QString TestPulseOutput::writeTune(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

bool TestPulseOutput::fillCache(const QString &tune, const QString &cacheBase,
                                const QString &soundFont)
{
    const qsizetype before = entries(cacheBase).size();
    std::unique_ptr<FluidMusicControl> music = play(tune, true, 5000, cacheBase, soundFont);
    QElapsedTimer clock;
    clock.start();
    // Written as the first pass plays, and named when it ends.
    while (entries(cacheBase).size() == before && clock.elapsed() < 60000)
        QTest::qWait(50);
    return entries(cacheBase).size() > before;
}

std::unique_ptr<FluidMusicControl> TestPulseOutput::play(const QString &tune, bool answerDone,
                                                         int answerMs, const QString &cacheBase,
                                                         const QString &soundFont)
{
    MusicSettings settings;
    settings.cacheBase = cacheBase;
    if (!soundFont.isEmpty())
        settings.soundFont = soundFont;
    settings.serverAnswerMs = answerMs;
    // Within the tests' waits only the output's wake-up tells the worker of
    // an end, or that the synthesizer can go.
    settings.endSafetyCheckMs = 3600 * 1000;
    settings.audioDrivers = {QStringLiteral("pulseaudio")};
    settings.fluidOptions.insert(QStringLiteral("audio.pulseaudio.server"), m_server.address());
    settings.report = [this](const QString &line) {
        QMutexLocker lock(&m_reportsMutex);
        m_reports.append(line);
    };
    auto music = std::make_unique<FluidMusicControl>(settings);
    FluidMusicControl *control = music.get();
    if (answerDone) {
        connect(control, &MusicControl::done, control, [control] {
            control->setCommand(MusicControl::Command::Prev);
            control->setCommand(MusicControl::Command::Play);
        });
    }
    music->setFileName(tune);
    music->setCommand(MusicControl::Command::Open);
    music->setCommand(MusicControl::Command::Play);
    return music;
}

void TestPulseOutput::heardAtTheLevelOfTheOfflineRender()
{
    constexpr double seconds = 4.0;
    PulseRecording recording;
    QVERIFY(m_server.record(recording));
    std::unique_ptr<FluidMusicControl> music = play(m_musa);
    music->waitForIdle();
    QCOMPARE(reports(), QStringList());
    const qsizetype start = recording.waitForSound(audible, 30.0);
    QVERIFY2(start >= 0, "the tune is heard through the server");
    QVERIFY(recording.waitForFrames(start + qsizetype(seconds * rate), 30.0));
    const QList<float> heard = recording.mono();
    const double heardDb = rmsDb(heard, start, qsizetype(seconds * rate));

    // The same stretch, rendered offline with the same settings.
    MusicSettings settings;
    settings.audioDrivers.clear();
    FluidMusicControl offline(settings);
    offline.setFileName(m_musa);
    offline.setCommand(MusicControl::Command::Open);
    offline.setCommand(MusicControl::Command::Play);
    offline.waitForIdle();
    std::vector<float> left(rate), right(rate);
    QList<float> rendered;
    for (int s = 0; s < int(seconds) + 1; ++s) {
        QVERIFY(offline.renderOffline(left.data(), right.data(), rate));
        for (int i = 0; i < rate; ++i)
            rendered.append(0.5f * (left[i] + right[i]));
    }
    const qsizetype renderedStart = firstAudible(rendered);
    QVERIFY(renderedStart >= 0);
    const double renderedDb = rmsDb(rendered, renderedStart, qsizetype(seconds * rate));
    qInfo("heard through the server at %.1f dBFS rms, rendered offline at %.1f dBFS", heardDb,
          renderedDb);
    QVERIFY2(heardDb > -35.0 && heardDb < -10.0, "audible, and quiet enough for a background");
    QVERIFY2(std::abs(heardDb - renderedDb) < 3.0, "the server plays it as rendered");
}

void TestPulseOutput::theMixerKnowsWhoPlays()
{
    PulseRecording recording;
    QVERIFY(m_server.record(recording));
    std::unique_ptr<FluidMusicControl> music = play(m_fixture);
    QVERIFY2(recording.waitForSound(audible, 30.0) >= 0, "the tune is heard through the server");
    // What a mixer (pavucontrol, Plasma, GNOME) reads of the stream.
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("--server=%1").arg(m_server.address()),
                                          QStringLiteral("list"), QStringLiteral("sink-inputs")});
    QVERIFY(pactl.waitForFinished(30000));
    const QString inputs = QString::fromUtf8(pactl.readAllStandardOutput());
    // The name the package installs the icon under, and the desktop file's id.
    for (const char *property :
         {"application.icon_name = \"io.github.kvikkari.Kvikkari\"",
          "application.id = \"io.github.kvikkari.Kvikkari\"", "application.name = \"Kvikkari\"",
          // At the server's rate: nothing to resample.
          "Sample Specification: s16le 2ch 48000Hz"})
        QVERIFY2(inputs.contains(QLatin1String(property)),
                 qPrintable(QStringLiteral("no %1 in:\n%2").arg(QLatin1String(property), inputs)));
    QCOMPARE(reports(), QStringList());
}

void TestPulseOutput::loopsSeamlesslyToTheSample_data()
{
    QTest::addColumn<bool>("cachedStart");
    QTest::newRow("first start: synthesized, then from the cache") << false;
    QTest::newRow("cached start: every pass from the cache") << true;
}

void TestPulseOutput::loopsSeamlesslyToTheSample()
{
    QFETCH(bool, cachedStart);
    const std::optional<MidiFileInfo> info = MidiFileInfo::parse(FixtureTune::busy(), nullptr);
    QVERIFY(info);
    // The tune's length at the server's rate: each pass must follow the last
    // on the very next frame.
    const qsizetype length = qsizetype(std::llround(info->lengthSeconds() * rate));
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    if (cachedStart)
        QVERIFY(fillCache(m_busy, cache.path(), m_font));
    // A start that finds the tune opens no soundfont: it works with the soundfont unreadable.
    OpenWatch fontOpened(m_font);
    if (!fontOpened.watching())
        qInfo("opens of the soundfont not watched: fanotify needs root");

    PulseRecording recording;
    QVERIFY(m_server.record(recording));
    m_reports.clear();
    // Answered as the window does, with Prev and Play: they must not jump back.
    std::unique_ptr<FluidMusicControl> music = play(m_busy, true, 5000, cache.path(), m_font);
    int ends = 0;
    connect(music.get(), &MusicControl::done, music.get(), [&ends] { ++ends; });
    const qsizetype start = recording.waitForSound(audible, 30.0);
    QVERIFY2(start >= 0, "the tune is heard through the server");
    // Three passes: the first synthesized, the next from memory.
    QVERIFY(recording.waitForFrames(start + 3 * length + 2 * rate, 60.0));
    // Silence the server puts in below is then its own (a missed cycle on a
    // busy machine): the player never let it run out of the tune.
    QCOMPARE(music->underflows(), 0);
    const QList<float> heard = recording.mono();
    // Each pass is found again by the first pass's opening, near where it
    // should begin, and compared with the pass before it.
    const qsizetype window = rate / 2, search = rate / 2;
    qsizetype pass = start, silenceInPass = 0;
    for (int next = 2; next <= 3; ++next) {
        const NextPass found = findNextPass(heard, start, pass, length, window, search,
                                            silenceInPass, PulseServer::cycleFrames);
        QVERIFY(found.start >= 0);
        const PassComparison &compared = found.comparison;
        qInfo("pass %d begins %lld samples after the end of the last; it differs from the one "
              "before by at most %g; the server put %lld and %lld frames of silence into them, "
              "and played %lld frames of sound as silence (%d times)",
              next, static_cast<long long>(found.gap), compared.largestDifference,
              static_cast<long long>(compared.insertedInEarlier),
              static_cast<long long>(compared.insertedInLater),
              static_cast<long long>(compared.replaced), compared.insertions);
        QCOMPARE(found.gap, qsizetype(0));
        QCOMPARE(compared.compared, length);
        QVERIFY2(compared.largestDifference < 1e-3, "every pass sounds as the first");
        pass = found.start;
        silenceInPass = compared.insertedInLater;
    }
    QTRY_VERIFY_WITH_TIMEOUT(ends >= 2, 30000);
    QCOMPARE(reports(), QStringList());
    QCOMPARE(entries(cache.path()).size(), 1);
    if (fontOpened.watching())
        QCOMPARE(fontOpened.opens() > 0, !cachedStart);
}

void TestPulseOutput::aBadCacheFallsBackWithOneLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("damaged") << "damaged"
                             << "cut short or damaged";
    QTest::newRow("a symbolic link") << "link"
                                     << "a symbolic link";
    QTest::newRow("another user's") << "other"
                                    << "another user's file";
}

void TestPulseOutput::aBadCacheFallsBackWithOneLine()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir cache;
    QVERIFY(fillCache(m_busy, cache.path(), m_font));
    const QString name = entries(cache.path()).first();
    const QString path = cache.filePath(QStringLiteral("kvikkari/") + name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray good = file.readAll();
    QByteArray bytes = good;
    file.close();
    const QString elsewhere = cache.filePath(QStringLiteral("elsewhere.flac"));
    if (kind == QLatin1String("damaged")) {
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = char(~bytes[i]);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::rename(path, elsewhere));
        QVERIFY(QFile::link(elsewhere, path));
    } else {
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }

    PulseRecording recording;
    QVERIFY(m_server.record(recording));
    m_reports.clear();
    std::unique_ptr<FluidMusicControl> music = play(m_busy, true, 5000, cache.path(), m_font);
    QVERIFY2(recording.waitForSound(audible, 30.0) >= 0, "the tune is heard through the server");
    // Synthesized as on a first start, and kept afresh in the bad entry's place.
    // The same synthesis, so the same file as the good one.
    const auto keptAfresh = [&path, &good] {
        struct stat status;
        QFile file(path);
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 &&
               S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
               file.open(QIODevice::ReadOnly) && file.readAll() == good;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(keptAfresh(), qPrintable(reports().join(QLatin1Char('\n'))), 60000);
    QCOMPARE(reports(),
             QStringList{QStringLiteral("music: the cached tune %1 is %2; it is synthesized afresh")
                             .arg(path, problem)});
    if (kind == QLatin1String("link")) {
        QFile kept(elsewhere);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
    }
}

void TestPulseOutput::aSwitchedSoundFontOrTuneRendersAfresh_data()
{
    QTest::addColumn<bool>("switchFont");
    QTest::newRow("another soundfont behind the same name") << true;
    QTest::newRow("another tune") << false;
}

void TestPulseOutput::aSwitchedSoundFontOrTuneRendersAfresh()
{
    QFETCH(bool, switchFont);
    QTemporaryDir cache;
    // As Debian's alternatives name the soundfont: a link that the system may point elsewhere.
    const QString link = cache.filePath(QStringLiteral("default-GM.sf2"));
    const QString other = cache.filePath(QStringLiteral("other.sf2"));
    QVERIFY(QFile::copy(m_font, other));
    QVERIFY(QFile::link(m_font, link));
    const QString tune = writeTune(QStringLiteral("switched.mid"), FixtureTune::busy());
    QVERIFY(fillCache(tune, cache.path(), link));
    if (switchFont) {
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(other, link));
    } else {
        QCOMPARE(writeTune(QStringLiteral("switched.mid"), FixtureTune::oneNote()), tune);
    }
    m_reports.clear();
    QVERIFY(fillCache(tune, cache.path(), link));
    QCOMPARE(entries(cache.path()).size(), 2);
    QCOMPARE(reports(), QStringList());
}

void TestPulseOutput::aSwitchDuringTheFirstPassChangesNothingInThisRun()
{
    QTemporaryDir cache;
    const QString link = cache.filePath(QStringLiteral("default-GM.sf2"));
    const QString other = cache.filePath(QStringLiteral("other.sf2"));
    QFile notAFont(other);
    QVERIFY(notAFont.open(QIODevice::WriteOnly));
    QVERIFY(notAFont.write("not a soundfont\n") > 0);
    notAFont.close();
    QVERIFY(QFile::link(m_font, link));
    PulseRecording recording;
    QVERIFY(m_server.record(recording));
    m_reports.clear();
    std::unique_ptr<FluidMusicControl> music = play(m_busy, true, 5000, cache.path(), link);
    QVERIFY2(recording.waitForSound(audible, 30.0) >= 0, "the tune is heard through the server");
    // update-alternatives, while the first pass plays.
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(other, link));
    QTRY_COMPARE_WITH_TIMEOUT(entries(cache.path()).size(), 1, 60000);
    music.reset();
    QCOMPARE(reports(), QStringList());
    // Kept for the soundfont that played: back to it, the next start finds the tune.
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(m_font, link));
    OpenWatch fontOpened(m_font);
    music = play(m_busy, true, 5000, cache.path(), link);
    QVERIFY2(recording.waitForSound(audible, 30.0, recording.frames()) >= 0,
             "the tune is heard again");
    music->waitForIdle();
    QCOMPARE(reports(), QStringList());
    if (fontOpened.watching())
        QCOMPARE(fontOpened.opens(), 0);
}

void TestPulseOutput::anUnusableCacheCostsOnlyTheCache_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("line");
    QTest::newRow("a folder nobody may make") << "/proc/kvikkari-cache"
                                              << "music: no cache for the tune (cannot open "
                                                 "/proc/kvikkari-cache: ";
    QTest::newRow("a file in the cache folder's place") << "file"
                                                        << "music: no cache for the tune (cannot "
                                                           "open ";
    QTest::newRow("a read-only home") << "read-only"
                                      << "music: the tune is not kept in the cache %1: Read-only "
                                         "file system";
    QTest::newRow("a full disk") << "full"
                                 << "music: the tune is not kept in the cache %1: No space left "
                                    "on device";
}

void TestPulseOutput::anUnusableCacheCostsOnlyTheCache()
{
    QFETCH(QString, base);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
    if (base == QLatin1String("file")) {
        base = dir.path();
        QFile file(dir.filePath(QStringLiteral("kvikkari")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (base == QLatin1String("read-only")) {
        base = dir.path();
        QVERIFY(QDir(base).mkdir(QStringLiteral("kvikkari")));
        // Root writes past any file mode; a read-only mount stops it.
        if (::mount(mountPoint.constData(), mountPoint.constData(), nullptr, MS_BIND, nullptr) !=
                0 ||
            ::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0)
            QSKIP("cannot mount here");
    } else if (base == QLatin1String("full")) {
        base = dir.path();
        // Room for the folder, not for the tune.
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("cannot mount here");
    }
    if (line.contains(QLatin1String("%1")))
        line = line.arg(base + QStringLiteral("/kvikkari"));
    PulseRecording recording;
    QVERIFY(m_server.record(recording));
    m_reports.clear();
    std::unique_ptr<FluidMusicControl> music = play(m_busy, true, 5000, base, m_font);
    const qsizetype start = recording.waitForSound(audible, 30.0);
    QVERIFY2(start >= 0, "the tune is heard through the server");
    // A full disk is met while the first pass is written; the tune plays on.
    QTRY_VERIFY_WITH_TIMEOUT(!reports().isEmpty(), 30000);
    QVERIFY2(recording.waitForSound(audible, 30.0, start + 3 * rate) >= 0, "the tune plays on");
    const QStringList said = reports();
    QCOMPARE(said.size(), 1);
    if (line.startsWith(QLatin1String("music: no cache")))
        QVERIFY2(said.first().startsWith(line) &&
                     said.first().endsWith(QLatin1String("; it is synthesized at every start")),
                 qPrintable(said.first()));
    else
        QCOMPARE(said.first(), line);
    // Nothing is left half written.
    QCOMPARE(QDir(base + QStringLiteral("/kvikkari"))
                 .entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList());
}

void TestPulseOutput::silentAtOnceAfterStop_data()
{
    QTest::addColumn<bool>("close");
    QTest::newRow("Close") << true;
    QTest::newRow("program end, no Close") << false;
}

void TestPulseOutput::silentAtOnceAfterStop()
{
    QFETCH(bool, close);
    // Later than this after the stop is no longer "at once"; the server
    // holds a second of sound, which a drained stop would play out.
    constexpr qsizetype allowed = rate * 3 / 10;

    PulseRecording recording;
    QVERIFY(m_server.record(recording));
    m_reports.clear();
    std::unique_ptr<FluidMusicControl> music = play(m_musa);
    const qsizetype start = recording.waitForSound(audible, 30.0);
    QVERIFY2(start >= 0, "the tune is heard through the server");
    QVERIFY(recording.waitForFrames(start + 2 * rate, 30.0));
    const qsizetype stoppedAt = recording.frames();
    if (close) {
        music->setCommand(MusicControl::Command::Close);
        music->waitForIdle();
    } else {
        music.reset();
    }
    QVERIFY(recording.waitForFrames(stoppedAt + 2 * rate, 30.0));
    const QList<float> heard = recording.mono();
    QVERIFY2(firstAudible(heard, stoppedAt - rate / 4) >= 0 &&
                 firstAudible(heard, stoppedAt - rate / 4) < stoppedAt,
             "the tune still played right before the stop");
    const qsizetype last = lastAudible(heard);
    qInfo("last sound %.1f ms after the stop", (last - stoppedAt) * 1000.0 / rate);
    QVERIFY2(
        last < stoppedAt + allowed,
        qPrintable(
            QStringLiteral("heard %1 ms after the stop").arg((last - stoppedAt) * 1000.0 / rate)));
    QCOMPARE(reports(), QStringList());
}

void TestPulseOutput::aServerThatDoesNotAnswerIsGivenUp()
{
    // A stopped server still takes connections, but never answers: the
    // player once waited for it for good, and the game's quit waited on the
    // player.
    const pid_t server = pid_t(m_server.processId());
    QVERIFY(server > 0);
    QVERIFY(::kill(server, SIGSTOP) == 0);
    auto resume = qScopeGuard([server] { ::kill(server, SIGCONT); });
    m_reports.clear();
    std::unique_ptr<FluidMusicControl> music = play(m_musa, true, 1000);
    music->waitForIdle();
    const QStringList said = reports();
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith(QLatin1String("no music: cannot open audio device")) &&
                 said.first().endsWith(QLatin1String("no answer")),
             qPrintable(said.first()));
    music.reset();
}

void TestPulseOutput::goingAwayNeverWaitsOnAServerThatDoesNotAnswer()
{
    // A socket that takes the player's connection and never says a word, so
    // the test knows the player is inside its wait for the server when it
    // destroys the control, as the game does at its end.
    const QString path = m_dir.filePath(QStringLiteral("silent"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
    std::copy(name.cbegin(), name.cend(), address.sun_path);
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    QVERIFY(::listen(listener, 4) == 0);
    int connection = -1;
    auto closeAll = qScopeGuard([&] {
        if (connection >= 0)
            ::close(connection);
        ::close(listener);
    });

    MusicSettings settings;
    settings.audioDrivers = {QStringLiteral("pulseaudio")};
    settings.fluidOptions.insert(QStringLiteral("audio.pulseaudio.server"),
                                 QStringLiteral("unix:") + path);
    m_reports.clear();
    settings.report = [this](const QString &line) {
        QMutexLocker lock(&m_reportsMutex);
        m_reports.append(line);
    };
    auto music = std::make_unique<FluidMusicControl>(settings);
    music->setFileName(m_musa);
    music->setCommand(MusicControl::Command::Open);
    music->setCommand(MusicControl::Command::Play);

    pollfd waiting{listener, POLLIN, 0};
    QVERIFY2(::poll(&waiting, 1, 60000) == 1, "the player never called the server");
    connection = ::accept(listener, nullptr, nullptr);
    QVERIFY(connection >= 0);

    // The server is given serverAnswerMs (5 s) to answer; going away must
    // not wait for that. The bound leaves room for a loaded machine.
    QElapsedTimer clock;
    clock.start();
    music.reset();
    const qint64 tookMs = clock.elapsed();
    qInfo("destroyed in %lld ms", tookMs);
    QVERIFY2(tookMs < 2000, qPrintable(QStringLiteral("going away took %1 ms").arg(tookMs)));
    // Nobody is left to be told why there is no music.
    QCOMPARE(reports(), QStringList());
}

void TestPulseOutput::comesBackWhenTheServerDoes()
{
    m_reports.clear();
    std::unique_ptr<FluidMusicControl> music = play(m_musa);
    {
        PulseRecording recording;
        QVERIFY(m_server.record(recording));
        QVERIFY2(recording.waitForSound(audible, 30.0) >= 0,
                 "the tune is heard through the server");
    }
    // As after a crash, or an update that restarts the desktop's sound service.
    m_server.killPulse();
    // The later tests need a server, whatever happens here.
    auto serverBack = qScopeGuard([this] {
        QString why;
        if (m_server.processId() <= 0 && !m_server.restartPulse(&why))
            qWarning("%s", qPrintable(why));
    });

    // Meanwhile a server that takes each call and hangs up at once: the
    // player calls it again, but not more than once a second.
    const QString path = m_server.address().mid(int(qstrlen("unix:")));
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    QVERIFY(listener >= 0);
    auto closeListener = qScopeGuard([&] { ::close(listener); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
    std::copy(name.cbegin(), name.cend(), address.sun_path);
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    QVERIFY(::listen(listener, 16) == 0);
    constexpr int watchMs = 4500;
    int calls = 0;
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < watchMs) {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, int(std::max<qint64>(1, watchMs - watch.elapsed()))) == 1) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection >= 0) {
                ++calls;
                ::close(connection);
            }
        }
    }
    closeListener.dismiss();
    ::close(listener);
    ::unlink(name.constData());
    qInfo("called the absent server %d times in %d ms", calls, watchMs);
    QVERIFY2(calls >= 2, "the player calls the server again");
    QVERIFY2(calls <= watchMs / 1000 + 1, "at most once a second");

    QString why;
    QVERIFY2(m_server.restartPulse(&why), qPrintable(why));
    QElapsedTimer back;
    back.start();
    PulseRecording recording;
    QVERIFY(m_server.record(recording));
    const qsizetype start = recording.waitForSound(audible, 10.0);
    const qint64 backMs = back.elapsed();
    QVERIFY2(start >= 0, "the tune is heard again");
    qInfo("heard again %lld ms after the server answered", backMs);
    QVERIFY2(backMs <= 3000, qPrintable(QStringLiteral("heard again after %1 ms").arg(backMs)));
    QVERIFY(recording.waitForFrames(start + 2 * rate, 30.0));
    const double heardDb = rmsDb(recording.mono(), start, 2 * rate);
    qInfo("heard again at %.1f dBFS rms", heardDb);
    QVERIFY2(heardDb > -35.0 && heardDb < -10.0, "at the level it had before");

    const QStringList said = reports();
    QCOMPARE(said.size(), 2);
    QVERIFY2(said[0].startsWith(QLatin1String("music: lost the sound server")),
             qPrintable(said[0]));
    QCOMPARE(said[1], QStringLiteral("music: back on the sound server"));
}

void TestPulseOutput::endsPromptlyWhenTheServerDoesNotAnswer_data()
{
    QTest::addColumn<QString>("drivers");
    QTest::addColumn<int>("endAfterMs");
    QTest::addColumn<QString>("line"); // empty: nothing at all on stderr

    // The game's own client, then ALSA's default device, which leads through
    // the PulseAudio plug-in to the same server.
    const QString both = QStringLiteral("pulseaudio,alsa");
    const QString noMusic = QStringLiteral("kvikkari: no music: cannot open audio device");
    QTest::newRow("waiting for the server") << both << 3500 << QString();
    QTest::newRow("after giving up") << both << 13000 << noMusic;
    QTest::newRow("ALSA alone, while opening") << QStringLiteral("alsa") << 3500 << QString();
    QTest::newRow("ALSA alone, after giving up") << QStringLiteral("alsa") << 13000 << noMusic;
}

void TestPulseOutput::endsPromptlyWhenTheServerDoesNotAnswer()
{
    QFETCH(QString, drivers);
    QFETCH(int, endAfterMs);
    QFETCH(QString, line);

    const pid_t server = pid_t(m_server.processId());
    QVERIFY(server > 0);
    QVERIFY(::kill(server, SIGSTOP) == 0);
    auto resume = qScopeGuard([server] { ::kill(server, SIGCONT); });
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QFile::copy(m_musa, folder.filePath(QStringLiteral("Musa.mid"))));

    QProcess probe;
    probe.setWorkingDirectory(folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // As a player's session names its server, for the game and for ALSA's
    // plug-in alike.
    env.insert(QStringLiteral("PULSE_SERVER"), m_server.address());
    probe.setProcessEnvironment(env);
    QElapsedTimer clock;
    qint64 startedMs = -1, endingMs = -1, lineMs = -1;
    QByteArray out, errors;
    connect(&probe, &QProcess::readyReadStandardOutput, &probe, [&] {
        out += probe.readAllStandardOutput();
        if (startedMs < 0 && out.contains("started\n"))
            startedMs = clock.elapsed();
        if (endingMs < 0 && out.contains("ending\n"))
            endingMs = clock.elapsed();
    });
    connect(&probe, &QProcess::readyReadStandardError, &probe, [&] {
        errors += probe.readAllStandardError();
        if (lineMs < 0 && errors.contains('\n'))
            lineMs = clock.elapsed();
    });
    clock.start();
    // The small soundfont: what is timed here is the sound path, not loading.
    probe.start(QStringLiteral(MUSICPROBE_PATH),
                {QStringLiteral("--drivers"), drivers, QStringLiteral("--end-after"),
                 QString::number(endAfterMs), QStringLiteral("--soundfont"),
                 QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2")});
    QVERIFY(probe.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(endingMs >= 0, endAfterMs + 30000);
    QTRY_VERIFY_WITH_TIMEOUT(probe.state() == QProcess::NotRunning, 20000);
    const qint64 endMs = clock.elapsed() - endingMs;
    resume.dismiss();
    ::kill(server, SIGCONT);
    qInfo("ended %lld ms after it was asked to; stderr: %s", endMs, errors.trimmed().constData());
    QVERIFY2(endMs < 2000, qPrintable(QStringLiteral("the end took %1 ms").arg(endMs)));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const QStringList lines =
        QString::fromLocal8Bit(errors).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (line.isEmpty()) {
        QCOMPARE(lines, QStringList());
        return;
    }
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(line), qPrintable(lines.first()));
    qInfo("gave up %lld ms after the player was asked to play", lineMs - startedMs);
    // Five seconds for the sound server; the rest for building the
    // synthesizer, at the lowest priority, on a busy machine. Without the
    // limit the line came after half a minute, or never.
    QVERIFY2(lineMs - startedMs < 12000,
             qPrintable(QStringLiteral("gave up after %1 ms").arg(lineMs - startedMs)));
}

QTEST_GUILESS_MAIN(TestPulseOutput)
#include "tst_pulseoutput.moc"
