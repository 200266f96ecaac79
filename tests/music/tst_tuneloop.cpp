// The loop the sound server output plays, driven directly, piece by piece, as the output thread
// does, with the cache's file work run by the test between pieces: the first pass recorded into
// the cache plays every later pass to the sample, and so does an entry found at a later start;
// entries that are not the whole tune at this rate are never played; without a cache every pass
// is synthesized; and a rewind that answers an end the output has looped past never jumps back.
#include "cachedtune.h"
#include "fixturetune.h"
#include "musicsettings.h"
#include "tunecache.h"
#include "tuneloop.h"

#include <QtTest>

#include <fluidsynth.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int rate = 22050;
constexpr int piece = 1024;
constexpr qint64 tuneFrames = qint64(FixtureTune::lengthSeconds * rate);

// A synthesizer with the real soundfont and a player holding a fixture tune, as the engine
// makes them.
struct Synth
{
    explicit Synth(const QByteArray &tune = FixtureTune::busy()) : tune(tune)
    {
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", rate);
        synth = new_fluid_synth(settings);
        fontLoaded = fluid_synth_sfload(synth, MusicSettings().soundFont.toLocal8Bit().constData(),
                                        1) != FLUID_FAILED;
        player = new_fluid_player(synth);
        fluid_player_add_mem(player, tune.constData(), size_t(tune.size()));
    }
    ~Synth()
    {
        delete_fluid_player(player);
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    QByteArray tune;
    fluid_settings_t *settings;
    fluid_synth_t *synth;
    fluid_player_t *player;
    bool fontLoaded = false;
};

// Plays frames frames (whole pieces), running a round of the cache's work before each piece.
QList<qint16> playFor(TuneLoop &loop, CachedTune *cached, qint64 frames)
{
    QList<qint16> played;
    qint16 out[piece * 2];
    for (qint64 done = 0; done < frames; done += piece) {
        if (cached)
            cached->feed();
        if (!loop.fill(out, piece))
            return played;
        played.append(QList<qint16>(out, out + piece * 2));
    }
    return played;
}

QList<qint16> pass(const QList<qint16> &played, int n)
{
    return played.mid(qsizetype(n) * tuneFrames * 2, tuneFrames * 2);
}

const QByteArray entry =
    QByteArrayLiteral("tune-0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.flac");

QStringList files(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestTuneLoop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void recordedPassPlaysEveryLaterPass();
    void aLaterStartPlaysTheEntry();
    void entriesThatAreNotTheTuneAreNotPlayed_data();
    void entriesThatAreNotTheTuneAreNotPlayed();
    void aRewindDuringTheFirstPassGivesUpTheRecording();
    void withoutACacheEveryPassIsSynthesized();
    void rewindsAnsweringEndsNeverJumpBack();

private:
    // The first pass recorded into m_cache; false when it went wrong.
    bool record(QList<qint16> *played, int passes);

    QTemporaryDir m_dir;
    QString m_folder;
    std::shared_ptr<TuneCache> m_cache;
    QList<qint16> m_firstPass;
    QByteArray m_entryBytes;
};

void TestTuneLoop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString why;
    m_cache = TuneCache::open(m_dir.path(), &why);
    QVERIFY2(m_cache, qPrintable(why));
    m_folder = m_dir.filePath(QStringLiteral("kvikkari"));
}

bool TestTuneLoop::record(QList<qint16> *played, int passes)
{
    Synth s;
    if (!s.fontLoaded)
        return false;
    QString why;
    bool ready = false;
    std::unique_ptr<CachedTune> recording = CachedTune::record(
        m_cache, entry, tuneFrames, rate, {}, [&ready] { ready = true; }, &why,
        CachedTune::Pace::ByCaller);
    if (!recording)
        return false;
    CachedTune *cached = recording.get();
    TuneLoop loop(s.synth, s.player, tuneFrames, std::move(recording));
    loop.play();
    *played = playFor(loop, cached, passes * tuneFrames + piece);
    return ready && loop.synthesizerDone() && loop.lateFrames() == 0 &&
           loop.passesEnded() == passes;
}

void TestTuneLoop::recordedPassPlaysEveryLaterPass()
{
    QList<qint16> played;
    QVERIFY(record(&played, 3));
    m_firstPass = pass(played, 0);
    QVERIFY(std::any_of(m_firstPass.cbegin(), m_firstPass.cend(), [](qint16 v) { return v; }));
    QCOMPARE(pass(played, 1), m_firstPass);
    QCOMPARE(pass(played, 2), m_firstPass);
    // Named once whole; nothing else left in the folder.
    QCOMPARE(files(m_folder), QStringList{QString::fromLatin1(entry)});
    QFile file(m_folder + QLatin1Char('/') + QString::fromLatin1(entry));
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_entryBytes = file.readAll();
    QVERIFY(m_entryBytes.startsWith("fLaC"));
    // Lossless, in well under the plain frames' size.
    QVERIFY(m_entryBytes.size() < tuneFrames * 4 * 3 / 4);
}

void TestTuneLoop::aLaterStartPlaysTheEntry()
{
    QVERIFY(!m_firstPass.isEmpty());
    QString problem;
    std::optional<RegularFile> found = m_cache->find(entry, &problem);
    QVERIFY2(found, qPrintable(problem));
    std::unique_ptr<CachedTune> playing =
        CachedTune::play(m_cache, entry, std::move(*found), tuneFrames, rate, {}, &problem,
                         CachedTune::Pace::ByCaller);
    QVERIFY2(playing, qPrintable(problem));
    CachedTune *cached = playing.get();
    TuneLoop loop(tuneFrames, std::move(playing));
    QVERIFY(loop.synthesizerDone());
    loop.play();
    const QList<qint16> played = playFor(loop, cached, 3 * tuneFrames);
    for (int n = 0; n < 3; ++n)
        QCOMPARE(pass(played, n), m_firstPass);
    QCOMPARE(loop.lateFrames(), 0);
    QCOMPARE(loop.passesEnded(), 3);
}

void TestTuneLoop::entriesThatAreNotTheTuneAreNotPlayed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("removed");
    QTest::newRow("cut short") << "cut"
                               << "cut short or damaged" << true;
    QTest::newRow("damaged") << "damaged"
                             << "cut short or damaged" << true;
    QTest::newRow("another tune's length") << "length"
                                           << "44101 frames long, not 44100" << true;
    QTest::newRow("another rate") << "rate"
                                  << "made at 22050 Hz, not 44100 Hz" << true;
    QTest::newRow("not FLAC") << "text"
                              << "not a FLAC file" << true;
    QTest::newRow("a symbolic link") << "link"
                                     << "a symbolic link" << false;
    QTest::newRow("a FIFO") << "fifo"
                            << "not a regular file" << false;
    QTest::newRow("another user's") << "other"
                                    << "another user's file" << false;
}

void TestTuneLoop::entriesThatAreNotTheTuneAreNotPlayed()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QFETCH(bool, removed);
    QVERIFY(!m_entryBytes.isEmpty());
    const QString path = m_folder + QLatin1Char('/') + QString::fromLatin1(entry);
    const QByteArray encoded = QFile::encodeName(path);
    QFile::remove(path);
    // A good entry elsewhere, for the link to lead to.
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere.flac"));
    QFile::remove(elsewhere);
    QFile outside(elsewhere);
    QVERIFY(outside.open(QIODevice::WriteOnly));
    QCOMPARE(outside.write(m_entryBytes), m_entryBytes.size());
    outside.close();
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, path));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(encoded.constData(), 0644), 0);
    } else {
        QByteArray bytes = m_entryBytes;
        if (kind == QLatin1String("cut"))
            bytes.chop(bytes.size() / 3);
        else if (kind == QLatin1String("damaged"))
            for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
                bytes[i] = char(~bytes[i]);
        else if (kind == QLatin1String("text"))
            bytes = "not a tune\n";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        if (kind == QLatin1String("other"))
            QCOMPARE(::chown(encoded.constData(), 65534, 65534), 0);
    }
    // Tunes of another length and rate are told by what the file says of itself.
    const qint64 frames = kind == QLatin1String("length") ? tuneFrames + 1
                          : kind == QLatin1String("rate") ? tuneFrames * 2
                                                          : tuneFrames;
    const int atRate = kind == QLatin1String("rate") ? rate * 2 : rate;
    if (kind == QLatin1String("rate"))
        problem = QStringLiteral("made at %1 Hz, not %2 Hz").arg(rate).arg(atRate);
    if (kind == QLatin1String("length"))
        problem = QStringLiteral("%1 frames long, not %2").arg(tuneFrames).arg(frames);

    QString said;
    std::optional<RegularFile> found = m_cache->find(entry, &said);
    std::unique_ptr<CachedTune> playing;
    if (found)
        playing = CachedTune::play(m_cache, entry, std::move(*found), frames, atRate, {}, &said,
                                   CachedTune::Pace::ByCaller);
    QVERIFY(!playing);
    QCOMPARE(said, problem);
    struct stat status;
    QCOMPARE(::lstat(encoded.constData(), &status) != 0, removed);
    // What a link leads to is never touched.
    QFile kept(elsewhere);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), m_entryBytes);
    // The good entry back, for the tests after.
    QFile::remove(path);
    QFile good(path);
    QVERIFY(good.open(QIODevice::WriteOnly));
    QCOMPARE(good.write(m_entryBytes), m_entryBytes.size());
}

void TestTuneLoop::aRewindDuringTheFirstPassGivesUpTheRecording()
{
    QTemporaryDir dir;
    QString why;
    std::shared_ptr<TuneCache> cache = TuneCache::open(dir.path(), &why);
    QVERIFY(cache);
    Synth s;
    QVERIFY(s.fontLoaded);
    std::unique_ptr<CachedTune> recording = CachedTune::record(
        cache, entry, tuneFrames, rate, {}, {}, &why, CachedTune::Pace::ByCaller);
    QVERIFY(recording);
    CachedTune *cached = recording.get();
    TuneLoop loop(s.synth, s.player, tuneFrames, std::move(recording));
    loop.play();
    playFor(loop, cached, tuneFrames / 2);
    loop.rewind();
    playFor(loop, cached, 3 * tuneFrames);
    QCOMPARE(loop.passesEnded(), 3);
    QVERIFY(!loop.synthesizerDone());
    // Not a frame of it is left behind.
    QCOMPARE(files(dir.filePath(QStringLiteral("kvikkari"))), QStringList());
}

void TestTuneLoop::withoutACacheEveryPassIsSynthesized()
{
    Synth s(FixtureTune::oneNote());
    QVERIFY(s.fontLoaded);
    TuneLoop loop(s.synth, s.player, tuneFrames, nullptr);
    loop.play();
    const QList<qint16> played = playFor(loop, nullptr, tuneFrames * 3 + rate / 2);
    QCOMPARE(loop.passesEnded(), 3);
    QVERIFY(!loop.synthesizerDone());
    QList<float> left;
    for (qsizetype i = 0; i < played.size(); i += 2)
        left.append(played[i] / 32768.0f);
    // The note at the start of every pass, a tune after the last; the player starts over
    // within a few of the synthesizer's 64-frame blocks.
    const QList<qsizetype> onsets = FixtureTune::onsets(left, rate);
    QCOMPARE(onsets.size(), 4);
    for (int i = 1; i < onsets.size(); ++i) {
        qInfo("pass %d starts %lld frames after the last", i,
              static_cast<long long>(onsets[i] - onsets[i - 1]));
        QVERIFY(std::abs(onsets[i] - i * tuneFrames - onsets[0]) <= 4 * 64);
    }
}

void TestTuneLoop::rewindsAnsweringEndsNeverJumpBack()
{
    QVERIFY(!m_firstPass.isEmpty());
    QString problem;
    std::optional<RegularFile> found = m_cache->find(entry, &problem);
    QVERIFY2(found, qPrintable(problem));
    std::unique_ptr<CachedTune> playing =
        CachedTune::play(m_cache, entry, std::move(*found), tuneFrames, rate, {}, &problem,
                         CachedTune::Pace::ByCaller);
    QVERIFY(playing);
    CachedTune *cached = playing.get();
    TuneLoop loop(tuneFrames, std::move(playing));
    loop.play();
    // Two passes and a little, each end told as the worker's poll tells it, before the window,
    // stalled, answers either notice.
    QList<qint16> played = playFor(loop, cached, tuneFrames + 1);
    QVERIFY(loop.takeEnd());
    played += playFor(loop, cached, tuneFrames);
    QVERIFY(loop.takeEnd());
    QVERIFY(!loop.takeEnd());
    const qsizetype into = played.size() / 2 - 2 * tuneFrames;
    // Both answers come late: the tune plays on from where it is.
    loop.rewind();
    loop.rewind();
    QCOMPARE(playFor(loop, cached, piece), m_firstPass.mid(into * 2, piece * 2));
    // A rewind that answers no end goes back to the start, and plays on past the part held in
    // memory.
    loop.rewind();
    const qsizetype pieces = tuneFrames / piece;
    QCOMPARE(playFor(loop, cached, pieces * piece), m_firstPass.first(pieces * piece * 2));
    QCOMPARE(loop.lateFrames(), 0);
}

QTEST_GUILESS_MAIN(TestTuneLoop)
#include "tst_tuneloop.moc"
