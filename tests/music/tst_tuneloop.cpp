// The loop the sound server output plays: a tune too long to hold in memory
// is never held (nor room reserved for it) and is synthesized again at every
// pass; and a rewind that answers an end the output has looped past never
// jumps back. Driven directly, piece by piece, as the output thread does.
#include "fixturetune.h"
#include "musicsettings.h"
#include "tuneloop.h"

#include <QtTest>

#include <fluidsynth.h>

#include <memory>

class TestTuneLoop : public QObject
{
    Q_OBJECT
private slots:
    void hoursLongTuneIsNotHeld();
    void tooLongToHoldIsSynthesizedEveryPass();
    void rewindsAnsweringEndsNeverJumpBack();
};

namespace {

constexpr int rate = 22050;
constexpr int piece = 1024;

// A synthesizer with the real soundfont and a player holding the one-note
// tune, as the engine makes them.
struct Synth
{
    Synth()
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
    QByteArray tune = FixtureTune::oneNote();
    fluid_settings_t *settings;
    fluid_synth_t *synth;
    fluid_player_t *player;
    bool fontLoaded = false;
};

constexpr qint64 tuneFrames = qint64(FixtureTune::lengthSeconds * rate);

// Plays frames frames, left channel as floats.
QList<float> playFor(TuneLoop &loop, qint64 frames)
{
    QList<float> left;
    qint16 out[piece * 2];
    for (qint64 done = 0; done < frames; done += piece) {
        if (!loop.fill(out, piece))
            return left;
        for (int i = 0; i < piece; ++i)
            left.append(out[i * 2] / 32768.0f);
    }
    return left;
}

} // namespace

void TestTuneLoop::hoursLongTuneIsNotHeld()
{
    Synth s;
    // Twenty hours at 48 kHz: holding it would take tens of gigabytes.
    constexpr qint64 frames = 20LL * 3600 * 48000;
    TuneLoop loop(s.synth, s.player, frames, qint64(TuneLoop::HeldSecondsMax) * 48000);
    QVERIFY(!loop.keepsTune());
    loop.play();
    QCOMPARE(playFor(loop, rate).size(), qsizetype(rate / piece * piece + piece));
    QVERIFY(!loop.wholeTuneHeld());
}

void TestTuneLoop::tooLongToHoldIsSynthesizedEveryPass()
{
    Synth s;
    QVERIFY(s.fontLoaded);
    // One frame too long to hold.
    TuneLoop loop(s.synth, s.player, tuneFrames, tuneFrames - 1);
    QVERIFY(!loop.keepsTune());
    loop.play();
    const QList<float> left = playFor(loop, tuneFrames * 3 + rate / 2);
    QCOMPARE(loop.passesEnded(), 3);
    QVERIFY(!loop.wholeTuneHeld());
    // The note at the start of every pass, a tune after the last; the player
    // starts over within a few of the synthesizer's 64-frame blocks.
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
    Synth s;
    QVERIFY(s.fontLoaded);
    TuneLoop loop(s.synth, s.player, tuneFrames, tuneFrames);
    loop.play();
    // Two passes and a little, each end told as the worker's poll tells it,
    // before the window, stalled, answers either notice.
    QList<float> played = playFor(loop, tuneFrames + 1);
    QVERIFY(loop.takeEnd());
    played += playFor(loop, tuneFrames);
    QVERIFY(loop.wholeTuneHeld());
    QVERIFY(loop.takeEnd());
    QVERIFY(!loop.takeEnd());
    const qsizetype into = played.size() - 2 * tuneFrames;
    // Both answers come late: the tune plays on from where it is.
    loop.rewind();
    loop.rewind();
    QCOMPARE(playFor(loop, piece), played.mid(into, piece));
    // A rewind that answers no end goes back to the start.
    loop.rewind();
    QCOMPARE(playFor(loop, piece), played.first(piece));
}

QTEST_GUILESS_MAIN(TestTuneLoop)
#include "tst_tuneloop.moc"
