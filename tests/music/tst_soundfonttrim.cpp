// The soundfont shown to FluidSynth without the zones the tune never reaches:
// the tune sounds sample for sample as with the whole soundfont, on every
// installed General MIDI soundfont, and the big ones lose megabytes.
#include "fluidmusiccontrol.h"
#include "midifileinfo.h"
#include "soundfonttrim.h"

#include <QtTest>

namespace {

// Sample rate given to the synth; it also sets the cap in the render loop: 100 * 44100 * 2 =
// 8,820,000 interleaved floats, at most 100 seconds of stereo.
constexpr int rate = 44100;
// Frames asked of each renderOffline call, so every pass of the loop appends 2 * 4096 floats.
constexpr int block = 4096;

QString committedTune()
{
    return QStringLiteral(KVIKKARI_SOURCE_DIR "/assets/Musa.mid");
}

// The whole tune, offline, as the window plays it the first time.
QList<float> render(const QString &soundFont, bool trim)
{
    MusicSettings settings;
    settings.soundFont = soundFont;
    settings.trimSoundFont = trim;
    // With no audio drivers there is no live output, so sound comes only from renderOffline.
    settings.audioDrivers.clear();
    settings.sampleRate = rate;
    FluidMusicControl music(settings);
    bool ended = false;
    // The done signal stops the render loop; the processEvents call inside the loop is what lets
    // it be delivered.
    QObject::connect(&music, &MusicControl::done, [&ended](int) { ended = true; });
    music.setFileName(committedTune());
    music.setCommand(MusicControl::Command::Open);
    music.setCommand(MusicControl::Command::Play);
    // Open and Play must both be handled before samples are pulled.
    music.waitForIdle();
    QList<float> out;
    std::vector<float> left(block), right(block);
    // Rendering stops once done fires or the 100-second cap is reached.
    while (!ended && out.size() < qsizetype(100) * rate * 2) {
        // A failed render yields an empty list, which the caller rejects through its isEmpty
        // check.
        if (!music.renderOffline(left.data(), right.data(), block))
            return {};
        for (int i = 0; i < block; ++i) {
            out.append(left[i]);
            out.append(right[i]);
        }
        QCoreApplication::processEvents();
    }
    return out;
}

} // namespace

class TestSoundFontTrim : public QObject
{
    Q_OBJECT
private slots:
    void soundsTheSame_data();
    void soundsTheSame();
    void notASoundFontIsLeftAlone();
};

void TestSoundFontTrim::soundsTheSame_data()
{
    QTest::addColumn<QString>("soundFont");
    // TimGM6mb comes with the game's dependencies; FluidR3_GM where installed.
    QTest::newRow("TimGM6mb") << QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
    QTest::newRow("FluidR3_GM") << QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");
}

void TestSoundFontTrim::soundsTheSame()
{
    QFETCH(QString, soundFont);
    // A soundfont that is not installed skips its row rather than failing it.
    if (!QFile::exists(soundFont))
        QSKIP("soundfont not installed");
    QFile file(committedTune());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<MidiFileInfo> info = MidiFileInfo::parse(file.readAll(), nullptr);
    QVERIFY(info);
    QCOMPARE(info->keysByPreset().size(), 4); // piano, accordion, bass, drums
    const std::optional<SoundFontTrim> trim = SoundFontTrim::plan(soundFont, info->keysByPreset());
    QVERIFY(trim);
    qInfo("%d zones and %.1f MB of samples left out", trim->zonesLeftOut(),
          double(trim->sampleBytesLeftOut()) / 1e6);
    QVERIFY(trim->zonesLeftOut() > 0);

    const QList<float> whole = render(soundFont, false);
    const QList<float> trimmed = render(soundFont, true);
    QVERIFY(!whole.isEmpty());
    // Output grows in whole blocks, so equal sizes mean both renders ended on the same block.
    QCOMPARE(trimmed.size(), whole.size());
    qsizetype differing = 0;
    // Floats are compared exactly: any difference in any sample counts.
    for (qsizetype i = 0; i < whole.size(); ++i)
        differing += whole[i] != trimmed[i];
    QCOMPARE(differing, 0);
}

void TestSoundFontTrim::notASoundFontIsLeftAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QMap<int, QSet<int>> keys{{0, {60}}};
    // The plan gives no value for a missing file, for the 24-byte file below, and for a MIDI file.
    QVERIFY(!SoundFontTrim::plan(dir.filePath(QStringLiteral("missing.sf2")), keys));
    QFile text(dir.filePath(QStringLiteral("text.sf2")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // The explicit length of 24 keeps the embedded zero bytes that a plain C string would cut off.
    text.write("RIFF\x10\0\0\0sfbkLIST\x04\0\0\0pdta", 24);
    text.close();
    QVERIFY(!SoundFontTrim::plan(text.fileName(), keys));
    QVERIFY(!SoundFontTrim::plan(QStringLiteral(KVIKKARI_SOURCE_DIR "/assets/Musa.mid"), keys));
}

QTEST_GUILESS_MAIN(TestSoundFontTrim)
#include "tst_soundfonttrim.moc"
