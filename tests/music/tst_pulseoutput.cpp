// The music as players hear it: through a PulseAudio server of the test's own,
// whose null sink's monitor is recorded with parec. The tune must be heard at
// the level the offline render has, start over within a bar of its end, and
// fall silent at once when the player closes or goes away.
#include "fixturetune.h"
#include "fluidmusiccontrol.h"
#include "midifileinfo.h"
#include "pulseserver.h"

#include <QtTest>

#include <cmath>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int rate = 44100;
constexpr float audible = 1e-3f;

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

// Sample positions where sound begins after at least half a second of silence.
QList<qsizetype> onsets(const QList<float> &samples)
{
    QList<qsizetype> found;
    qsizetype lastSound = -rate;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < audible)
            continue;
        if (i - lastSound > rate / 2)
            found.append(i);
        lastSound = i;
    }
    return found;
}

} // namespace

class TestPulseOutput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void heardAtTheLevelOfTheOfflineRender();
    void restartsWithinABarOfTheEnd();
    void silentAtOnceAfterStop_data();
    void silentAtOnceAfterStop();
    void aServerThatDoesNotAnswerIsGivenUp();
    void goingAwayNeverWaitsOnAServerThatDoesNotAnswer();

private:
    // The control as the window drives it, playing through the test's server.
    std::unique_ptr<FluidMusicControl> play(const QString &tune, bool answerDone = true,
                                            int answerMs = 5000);

    PulseServer m_server;
    QTemporaryDir m_dir;
    QString m_fixture;
    QString m_musa;
    QStringList m_reports;
};

void TestPulseOutput::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        QSKIP("pulseaudio and parec are needed (scripts/deps.sh test installs them)");
    QVERIFY(QFile::exists(MusicSettings().soundFont));
    QString why;
    QVERIFY2(m_server.start(&why), qPrintable(why));
    QVERIFY(m_dir.isValid());
    m_fixture = m_dir.filePath(QStringLiteral("fixture.mid"));
    QFile file(m_fixture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(FixtureTune::oneNote()) > 0);
    file.close();
    m_musa = QStringLiteral(KVIKKARI_SOURCE_DIR "/assets/Musa.mid");
}

std::unique_ptr<FluidMusicControl> TestPulseOutput::play(const QString &tune, bool answerDone,
                                                         int answerMs)
{
    MusicSettings settings;
    settings.serverAnswerMs = answerMs;
    settings.audioDrivers = {QStringLiteral("pulseaudio")};
    settings.fluidOptions.insert(QStringLiteral("audio.pulseaudio.server"), m_server.address());
    settings.report = [this](const QString &line) { m_reports.append(line); };
    auto music = std::make_unique<FluidMusicControl>(settings);
    FluidMusicControl *control = music.get();
    if (answerDone) {
        connect(control, &MusicControl::done, control, [control] {
            control->setCommand(QStringLiteral("Prev"));
            control->setCommand(QStringLiteral("Play"));
        });
    }
    music->setVisible(false);
    music->setDeviceType(QStringLiteral("Sequencer"));
    music->setFileName(tune);
    music->setCommand(QStringLiteral("Open"));
    music->setCommand(QStringLiteral("Play"));
    return music;
}

void TestPulseOutput::heardAtTheLevelOfTheOfflineRender()
{
    constexpr double seconds = 4.0;
    PulseRecording recording;
    QVERIFY(m_server.record(recording));
    std::unique_ptr<FluidMusicControl> music = play(m_musa);
    music->waitForIdle();
    QCOMPARE(m_reports, QStringList());
    const qsizetype start = recording.waitForSound(audible, 30.0);
    QVERIFY2(start >= 0, "the tune is heard through the server");
    QVERIFY(recording.waitForFrames(start + qsizetype(seconds * rate), 30.0));
    const QList<float> heard = recording.mono();
    const double heardDb = rmsDb(heard, start, qsizetype(seconds * rate));

    // The same stretch, rendered offline with the same settings.
    MusicSettings settings;
    settings.audioDrivers.clear();
    FluidMusicControl offline(settings);
    offline.setDeviceType(QStringLiteral("Sequencer"));
    offline.setFileName(m_musa);
    offline.setCommand(QStringLiteral("Open"));
    offline.setCommand(QStringLiteral("Play"));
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

void TestPulseOutput::restartsWithinABarOfTheEnd()
{
    const QByteArray bytes = FixtureTune::oneNote();
    const std::optional<MidiFileInfo> info = MidiFileInfo::parse(bytes, nullptr);
    QVERIFY(info);
    const qsizetype bar = qsizetype(info->secondsAt(info->barTicks()) * rate);
    const qsizetype length = qsizetype(FixtureTune::lengthSeconds * rate);

    PulseRecording recording;
    QVERIFY(m_server.record(recording));
    std::unique_ptr<FluidMusicControl> music = play(m_fixture);
    const qsizetype start = recording.waitForSound(audible, 30.0);
    QVERIFY2(start >= 0, "the tune is heard through the server");
    // Three passes and the start of a fourth.
    QVERIFY(recording.waitForFrames(start + 3 * length + rate / 2, 60.0));
    const QList<float> heard = recording.mono();
    const QList<qsizetype> found = onsets(heard.mid(start - 1));
    QVERIFY2(found.size() >= 4, qPrintable(QStringLiteral("%1 onsets").arg(found.size())));
    for (int pass = 1; pass < 4; ++pass) {
        const qsizetype gap = found[pass] - found[pass - 1] - length;
        qInfo("pass %d starts over %.1f ms after the end", pass, gap * 1000.0 / rate);
        QVERIFY2(gap > -rate / 100 && gap <= bar,
                 qPrintable(QStringLiteral("pass %1 starts over %2 ms after the end")
                                .arg(pass)
                                .arg(gap * 1000.0 / rate)));
    }
    const FluidEngine::Restarts restarts = music->restarts();
    qInfo("synthesizer: %d restarts, longest gap %lld frames", restarts.count,
          static_cast<long long>(restarts.longestGapFrames));
    QVERIFY(restarts.count >= 3);
    QVERIFY(restarts.longestGapFrames >= 0 && restarts.longestGapFrames <= bar);
    QCOMPARE(m_reports, QStringList());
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
    std::unique_ptr<FluidMusicControl> music = play(m_musa);
    const qsizetype start = recording.waitForSound(audible, 30.0);
    QVERIFY2(start >= 0, "the tune is heard through the server");
    QVERIFY(recording.waitForFrames(start + 2 * rate, 30.0));
    const qsizetype stoppedAt = recording.frames();
    if (close) {
        music->setCommand(QStringLiteral("Close"));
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
    QCOMPARE(m_reports, QStringList());
}

void TestPulseOutput::aServerThatDoesNotAnswerIsGivenUp()
{
    // A stopped server still takes connections, but never answers: the
    // player once waited for it for good, and the game's quit waited on the
    // player.
    QVERIFY(::kill(pid_t(m_server.processId()), SIGSTOP) == 0);
    auto resume = qScopeGuard([this] { ::kill(pid_t(m_server.processId()), SIGCONT); });
    m_reports.clear();
    std::unique_ptr<FluidMusicControl> music = play(m_musa, true, 1000);
    music->waitForIdle();
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().startsWith(QLatin1String("no music: cannot open audio device")) &&
                 m_reports.first().endsWith(QLatin1String("no answer")),
             qPrintable(m_reports.first()));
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
    settings.report = [this](const QString &line) { m_reports.append(line); };
    auto music = std::make_unique<FluidMusicControl>(settings);
    music->setDeviceType(QStringLiteral("Sequencer"));
    music->setFileName(m_musa);
    music->setCommand(QStringLiteral("Open"));
    music->setCommand(QStringLiteral("Play"));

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
    QCOMPARE(m_reports, QStringList());
}

QTEST_GUILESS_MAIN(TestPulseOutput)
#include "tst_pulseoutput.moc"
