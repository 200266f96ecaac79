// The player against the real FluidSynth and soundfont, rendered offline in
// sample time: the end of a tune is noticed at once, and the window's answer
// (Prev, Play) restarts it within a quarter of a second of its end.
#include "fixturetune.h"
#include "fluidmusiccontrol.h"

#include <QtTest>

#include <cmath>

namespace {

constexpr int rate = 44100;
constexpr int block = rate / 20;
// A note's attack and the player's millisecond steps blur the edges this much.
constexpr qsizetype slack = rate / 100;

// The control as the window drives it, with everything it did kept in sample time.
struct Session
{
    explicit Session(const QString &tuneFile)
    {
        MusicSettings settings;
        settings.audioDrivers.clear();
        settings.sampleRate = rate;
        settings.report = [this](const QString &line) { reports.append(line); };
        music = std::make_unique<FluidMusicControl>(settings);
        QObject::connect(music.get(), &MusicControl::done, [this](int code) {
            QCOMPARE(code, FluidMusicControl::notifySuccessful);
            doneAt.append(samples.size());
            if (answerDone) {
                music->setCommand(MusicControl::Command::Prev);
                music->setCommand(MusicControl::Command::Play);
            }
        });
        music->setFileName(tuneFile);
        music->setCommand(MusicControl::Command::Open);
        music->setCommand(MusicControl::Command::Play);
    }

    // Mono mix of what was rendered; false when nothing was playing.
    bool render(double seconds)
    {
        std::vector<float> left(block), right(block);
        for (int n = 0; n < int(std::lround(seconds * rate / block)); ++n) {
            music->waitForIdle();
            if (!music->renderOffline(left.data(), right.data(), block))
                return false;
            for (int i = 0; i < block; ++i)
                samples.append(0.5f * (left[i] + right[i]));
            QCoreApplication::processEvents();
        }
        music->waitForIdle();
        return true;
    }

    QList<qsizetype> onsets() const { return FixtureTune::onsets(samples, rate); }

    QStringList reports;
    QList<qsizetype> doneAt;
    QList<float> samples;
    bool answerDone = true;
    std::unique_ptr<FluidMusicControl> music;
};

} // namespace

class TestMusicRestart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void restartFollowsTheEnd();
    void endIsReportedOncePerPass();
    void prevRewindsWhilePlaying();
    void closeSilencesAndDestroyCleansUp();
    void aRealTimeOutputTellsEachEnd();

private:
    QTemporaryDir m_dir;
    QString m_tune;
};

void TestMusicRestart::initTestCase()
{
    QVERIFY(QFile::exists(MusicSettings().soundFont));
    QVERIFY(m_dir.isValid());
    m_tune = m_dir.filePath(QStringLiteral("fixture.mid"));
    QFile file(m_tune);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(FixtureTune::oneNote()) > 0);
}

void TestMusicRestart::restartFollowsTheEnd()
{
    Session session(m_tune);
    QVERIFY(session.render(3 * FixtureTune::lengthSeconds + 0.5));
    QCOMPARE(session.reports, QStringList());
    QCOMPARE(session.doneAt.size(), 3);

    const QList<qsizetype> onsets = session.onsets();
    QCOMPARE(onsets.size(), 4);
    QVERIFY2(onsets[0] < rate / 100, "Play right after Open starts the tune at once");
    const qsizetype length = qsizetype(FixtureTune::lengthSeconds * rate);
    for (int pass = 1; pass < onsets.size(); ++pass) {
        const qsizetype gap = onsets[pass] - onsets[pass - 1] - length;
        qInfo("pass %d restarts %.1f ms after the end", pass, gap * 1000.0 / rate);
        QVERIFY2(gap >= -slack && gap <= rate / 4,
                 qPrintable(QStringLiteral("pass %1 restarts %2 ms after the end")
                                .arg(pass)
                                .arg(gap * 1000.0 / rate)));
        const qsizetype noticed = session.doneAt[pass - 1] - onsets[pass - 1] - length;
        QVERIFY2(noticed >= -slack && noticed <= block,
                 "the end is noticed in the block reaching it");
    }
}

void TestMusicRestart::endIsReportedOncePerPass()
{
    Session session(m_tune);
    session.answerDone = false;
    QVERIFY(session.render(2.5 * FixtureTune::lengthSeconds));
    QCOMPARE(session.doneAt.size(), 1);
    QCOMPARE(session.onsets().size(), 1);

    // A late answer still restarts it, and the next end is reported (and answered) again.
    session.answerDone = true;
    session.music->setCommand(MusicControl::Command::Prev);
    session.music->setCommand(MusicControl::Command::Play);
    QVERIFY(session.render(FixtureTune::lengthSeconds + 0.5));
    QCOMPARE(session.onsets().size(), 3);
    QCOMPARE(session.doneAt.size(), 2);
}

void TestMusicRestart::prevRewindsWhilePlaying()
{
    Session session(m_tune);
    QVERIFY(session.render(1.5));
    const qsizetype rewoundAt = session.samples.size();
    session.music->setCommand(MusicControl::Command::Prev);
    QVERIFY(session.render(0.4));
    const QList<qsizetype> onsets = session.onsets();
    QCOMPARE(onsets.size(), 2);
    QVERIFY(onsets[1] >= rewoundAt && onsets[1] < rewoundAt + block);
    QCOMPARE(session.doneAt.size(), 0);
}

void TestMusicRestart::closeSilencesAndDestroyCleansUp()
{
    Session session(m_tune);
    QVERIFY(session.render(0.1));
    session.music->setCommand(MusicControl::Command::Close);
    session.music->setCommand(MusicControl::Command::Play);
    QVERIFY(!session.render(0.1));

    // Opened again and left playing, as the game does when it quits.
    session.music->setCommand(MusicControl::Command::Open);
    session.music->setCommand(MusicControl::Command::Play);
    QVERIFY(session.render(0.1));
    session.music.reset();
    QCOMPARE(session.reports, QStringList());
}

void TestMusicRestart::aRealTimeOutputTellsEachEnd()
{
    // FluidSynth's own driver, in real time into nothing. The worker is not
    // to look on its own within the test: only the output's wake-up can bring
    // the ends, and the window's answer starts each pass over.
    MusicSettings settings;
    settings.audioDrivers = {QStringLiteral("null")};
    settings.endSafetyCheckMs = 3600 * 1000;
    QStringList reports;
    settings.report = [&reports](const QString &line) { reports.append(line); };
    FluidMusicControl music(settings);
    int ends = 0;
    connect(&music, &MusicControl::done, &music, [&music, &ends] {
        ++ends;
        music.setCommand(MusicControl::Command::Prev);
        music.setCommand(MusicControl::Command::Play);
    });
    music.setFileName(m_tune);
    music.setCommand(MusicControl::Command::Open);
    music.setCommand(MusicControl::Command::Play);
    QTRY_VERIFY_WITH_TIMEOUT(ends >= 2, 60000);
    // The answer to the first end started the tune over.
    QVERIFY(music.restarts().count >= 1);
    QCOMPARE(reports, QStringList());
}

QTEST_GUILESS_MAIN(TestMusicRestart)
#include "tst_musicrestart.moc"
