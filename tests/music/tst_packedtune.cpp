// The tune held packed must come back exactly as it went in, whatever the
// sound: silence, music-like waves, noise, the largest jumps 16-bit samples
// allow (which the code writes out whole), and channels alike or opposite (kept
// as their difference), in whole blocks and a short last one.
#include "packedtune.h"

#include <QtTest>

#include <QRandomGenerator>
#include <cmath>

class TestPackedTune : public QObject
{
    Q_OBJECT
private slots:
    void unpacksWhatWasPacked_data();
    void unpacksWhatWasPacked();
};

namespace {

enum class Sound
{
    Silence,
    Waves,
    Noise,
    LargestJumps,
    // Stored as a mean and a difference, or one side and the difference.
    SameOnBothSides,
    OppositeSides
};

// Builds interleaved stereo with `frames * 2` samples, the left channel at even indices and the
// right at odd, so each frame takes four bytes when plain.
QList<qint16> make(Sound sound, qint64 frames)
{
    QList<qint16> samples(frames * 2);
    // The fixed seed makes the noise identical on every run, so a failing row can be reproduced.
    QRandomGenerator random(31);
    for (qint64 i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            qint16 &s = samples[i * 2 + c];
            switch (sound) {
            case Sound::Silence:
                s = 0;
                break;
            case Sound::Waves:
                s = qint16(std::lround(9000 * std::sin(0.031 * double(i) * (c + 1)) +
                                       3000 * std::sin(0.0007 * double(i))));
                break;
            case Sound::Noise:
                s = qint16(random.bounded(-32768, 32768));
                break;
            case Sound::LargestJumps:
                // The left channel flips between -32768 and 32767 every frame and the right every
                // two frames. Frames 0 to 3 give left -32768, 32767, -32768, 32767 and right
                // -32768, -32768, 32767, 32767.
                s = (i / (c + 1)) % 2 ? qint16(32767) : qint16(-32768);
                break;
            case Sound::SameOnBothSides:
                s = qint16(std::lround(20000 * std::sin(0.02 * double(i))));
                break;
            case Sound::OppositeSides: {
                // The widest difference there is: 32767 against -32768.
                const qint16 wave = qint16(std::lround(32767 * std::sin(0.05 * double(i))));
                // The wave stays within -32767..32767, so `-1 - wave` stays within -32768..32766.
                // At the peak of 32767 it gives -32768.
                s = c == 0 ? wave : qint16(-1 - wave);
                break;
            }
            }
        }
    return samples;
}

} // namespace

// Needed so `addColumn<Sound>` and `QFETCH` can carry the enum.
Q_DECLARE_METATYPE(Sound)

void TestPackedTune::unpacksWhatWasPacked_data()
{
    QTest::addColumn<Sound>("sound");
    QTest::addColumn<qint64>("frames");
    // Row lengths sit around multiples of the block: exact multiples, one, five or 77 frames past
    // one, and a third of a single block.
    constexpr qint64 block = PackedTune::BlockFrames;
    QTest::newRow("silence") << Sound::Silence << 3 * block;
    QTest::newRow("waves, a short last block") << Sound::Waves << 5 * block + 77;
    QTest::newRow("noise") << Sound::Noise << 2 * block + 1;
    QTest::newRow("largest jumps") << Sound::LargestJumps << 2 * block;
    QTest::newRow("shorter than a block") << Sound::Waves << block / 3;
    QTest::newRow("the same on both sides") << Sound::SameOnBothSides << 2 * block + 5;
    QTest::newRow("opposite sides, full scale") << Sound::OppositeSides << 2 * block;
}

void TestPackedTune::unpacksWhatWasPacked()
{
    QFETCH(Sound, sound);
    QFETCH(qint64, frames);
    const QList<qint16> samples = make(sound, frames);
    PackedTune packed(frames);
    for (int b = 0; qint64(b) * PackedTune::BlockFrames < frames; ++b)
        packed.append(samples.constData() + qsizetype(b) * PackedTune::BlockFrames * 2);
    // Allows less than one block of padding. For 2 * block + 1 frames there are 3 blocks, leaving
    // block - 1 frames spare.
    QCOMPARE(qint64(packed.blocks()) * PackedTune::BlockFrames - frames < PackedTune::BlockFrames,
             true);
    QList<qint16> back;
    // Unpacking from the last block back to the first shows that each block decodes on its own.
    // Prepending each result keeps `back` in frame order.
    for (int b = packed.blocks() - 1; b >= 0; --b) { // in any order
        QList<qint16> block(PackedTune::BlockFrames * 2);
        packed.unpack(b, block.data());
        // `blockFrames` cuts the short last block down to its real length, times two channels.
        back = block.first(packed.blockFrames(b) * 2) + back;
    }
    QCOMPARE(back.size(), samples.size());
    for (qsizetype i = 0; i < samples.size(); ++i)
        if (back[i] != samples[i])
            QFAIL(qPrintable(
                QStringLiteral("sample %1 is %2, not %3").arg(i).arg(back[i]).arg(samples[i])));
    qInfo("%lld bytes packed, %lld plain", static_cast<long long>(packed.packedBytes()),
          static_cast<long long>(frames * 4));
    // Plain size is four bytes per frame. Only the smooth sounds must come under two thirds of it,
    // since noise and the largest jumps are not expected to shrink.
    if (sound == Sound::Waves || sound == Sound::SameOnBothSides)
        QVERIFY2(packed.packedBytes() < frames * 4 * 2 / 3, "music-like sound packs");
}

QTEST_GUILESS_MAIN(TestPackedTune)
#include "tst_packedtune.moc"
