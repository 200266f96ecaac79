// Whatever keeps the music from playing, the game goes on silently: the
// control takes the whole command sequence, goes away without crashing or
// hanging, and standard error gets one line saying why, nothing from FluidSynth
// or alsa-lib (nor GLib's warnings from libinstpatch, which FluidSynth hands
// a file it cannot read as a soundfont).
#include "fixturetune.h"
#include "midiwriter.h"

#include <QtTest>

#include <QRandomGenerator>
#include <cstdio>

#include <sys/stat.h>

namespace {

// The kinds of Musa.mid the one-line test prepares before running the player.
enum class Tune
{
    Good,
    Missing,
    Directory,
    Text,
    Empty,
    Truncated,
    Fifo,
    DevZero,
    DevNull,
    TooLarge
};

// The font that "offline" passes explicitly, so that the tune rows fail on the tune rather than on
// a missing soundfont.
const QString goodFont = QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2");
// Real drivers pointed at places where no sound server or card can be.
const QStringList noDevice = {
    QStringLiteral("--drivers"), QStringLiteral("pulseaudio,alsa"),
    QStringLiteral("--option"),  QStringLiteral("audio.pulseaudio.server=unix:/nonexistent/pulse"),
    QStringLiteral("--option"),  QStringLiteral("audio.alsa.device=kvikkari_no_such_device")};

// Each soundfont fault tried. Every case except Missing, Directory and Random is made from
// smallFont.
enum class Font
{
    Missing,
    Directory,
    Empty,
    Random,
    CutShort,
    SamplesCutShort,
    SampleOutOfRange,
    WithoutDrums,
    DrumsOnly
};

// Every damaged font is derived from this installed file. The test fails at its QVERIFY if the
// file cannot be opened.
const QString smallFont = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");

// The small soundfont with its drum kits, or its other instruments, moved to a
// bank the tune never asks for: the tune then finds none of them.
QByteArray withPresetsMoved(QByteArray font, bool drums)
{
    // Searches from "pdta" onward, so that bytes elsewhere in the file that happen to read "phdr"
    // are not taken. An empty result makes the caller's QVERIFY fail.
    const qsizetype phdr = font.indexOf("phdr", font.indexOf("pdta"));
    if (phdr < 0)
        return {};
    // The four bytes after the chunk tag are its little-endian body length.
    const quint32 size = qFromLittleEndian<quint32>(font.constData() + phdr + 4);
    // Every preset's header but the closing one; the bank is at byte 22.
    for (qsizetype at = phdr + 8; at + 2 * 38 <= phdr + 8 + qsizetype(size); at += 38) {
        // Preset headers are 38 bytes each. The loop bound skips the last, closing record: a
        // 380-byte body holds 10 records and the loop visits the first 9. A bank of 128 marks a
        // drum kit.
        const bool drumKit = qFromLittleEndian<quint16>(font.constData() + at + 22) == 128;
        // For drums, only the kits move, to bank 127; otherwise only the other presets move, to
        // bank 1, leaving the kits in place.
        if (drumKit == drums)
            qToLittleEndian<quint16>(drums ? 127 : 1, font.data() + at + 22);
    }
    return font;
}

// The soundfont with the second half of its sample data gone, every size
// mended to match, so that only the sample headers point past the end.
QByteArray withSamplesCutShort(QByteArray font)
{
    // Reads a little-endian 32-bit size at a byte offset of the current font.
    const auto u32at = [&font](qsizetype at) {
        return qFromLittleEndian<quint32>(font.constData() + at);
    };
    // Writes a size back in place, little-endian.
    const auto setU32 = [&font](qsizetype at, quint32 value) {
        qToLittleEndian(value, font.data() + at);
    };
    // Steps back from the "sdta" tag to its LIST header. A missing tag gives -9, which the check
    // below rejects.
    const qsizetype sdta = font.indexOf("sdta") - 8;
    const qsizetype smpl = font.indexOf("smpl", sdta);
    // The "smpl" chunk must follow directly: the LIST tag, its size and the "sdta" tag take 12
    // bytes.
    if (sdta < 0 || smpl != sdta + 12)
        return {};
    // Half the sample bytes, rounded down to an even number: a size of 1000 gives a cut of 500,
    // and 1002 gives 500.
    const quint32 cut = u32at(smpl + 4) / 4 * 2; // even, so no padding changes
    // Removes the last `cut` bytes of the sample data, which starts 8 bytes after the "smpl" tag.
    font.remove(smpl + 8 + u32at(smpl + 4) - cut, cut);
    // Shrinks by the same amount the smpl size, the LIST size and the RIFF size at byte 4, so that
    // the file's structure stays consistent.
    setU32(smpl + 4, u32at(smpl + 4) - cut);
    setU32(sdta + 4, u32at(sdta + 4) - cut);
    setU32(4, u32at(4) - cut);
    return font;
}

// The font with its first instrument zone pointing past the list of samples, which FluidSynth's
// own loader refuses and libinstpatch, tried next, complains of through GLib.
QByteArray withSampleOutOfRange(QByteArray font)
{
    // The generator number that names a zone's sample.
    constexpr quint16 SampleId = 53; // the generator that names a zone's sample
    // Searched only from "pdta" onward, as in withPresetsMoved.
    const qsizetype igen = font.indexOf("igen", font.indexOf("pdta"));
    if (igen < 0)
        return {};
    const quint32 size = qFromLittleEndian<quint32>(font.constData() + igen + 4);
    // Instrument generators are 4-byte records: a 2-byte generator number, then a 2-byte amount.
    for (qsizetype at = igen + 8; at + 4 <= igen + 8 + qsizetype(size); at += 4) {
        if (qFromLittleEndian<quint16>(font.constData() + at) == SampleId) {
            // Only the first zone that names a sample is changed, and the font is returned at
            // once.
            qToLittleEndian<quint16>(0xfff0, font.data() + at + 2);
            return font;
        }
    }
    // A font with no such generator gives an empty result, which the test's QVERIFY rejects.
    return {};
}

// The piano note of the fixture, an accordion's (which falls back to the
// piano) and a drum beat on channel 10.
QByteArray pianoAccordionAndDrums()
{
    // Programs 0 and 21 and the drum channel are the parts named in the expected lines of the
    // WithoutDrums and DrumsOnly rows.
    MidiWriter midi(480);
    const int track = midi.addTrack("Fixture");
    midi.tempo(track, 0, 500000);
    midi.program(track, 0, 0);
    midi.program(track, 1, 21);
    midi.note(track, 0, 0, 240, 72, 110);
    midi.note(track, 1, 0, 240, 67, 110);
    midi.note(track, 9, 0, 240, 36, 110);
    return midi.toBytes(1920);
}

} // namespace

// Registers both enums with Qt's meta-type system, which QTest::addColumn and QFETCH need for
// custom types.
Q_DECLARE_METATYPE(Tune)
Q_DECLARE_METATYPE(Font)

class TestMusicFailures : public QObject
{
    Q_OBJECT
private slots:
    void saysWhyInOneLine_data();
    void saysWhyInOneLine();
    void saysWhatIsWrongWithTheSoundFont_data();
    void saysWhatIsWrongWithTheSoundFont();
};

void TestMusicFailures::saysWhyInOneLine_data()
{
    QTest::addColumn<Tune>("tune");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line"); // empty: nothing at all on stderr

    // Shared by the tune rows: an empty driver list and the installed font, so any message comes
    // from the tune alone.
    const QStringList offline = {QStringLiteral("--drivers="), QStringLiteral("--soundfont"),
                                 goodFont};
    QTest::newRow("all well, offline") << Tune::Good << offline << QString();
    // --no-close and --at-once are passed to the probe as given, and the player must still exit
    // quietly.
    QTest::newRow("all well, null output, quit without Close")
        << Tune::Good << QStringList{QStringLiteral("--drivers=null"), QStringLiteral("--no-close")}
        << QString();
    QTest::newRow("destroyed while opening")
        << Tune::Good << QStringList{QStringLiteral("--drivers=null"), QStringLiteral("--at-once")}
        << QString();
    // Both drivers are pointed at places that do not exist, so the single line must name each
    // driver tried.
    QTest::newRow("no audio device")
        << Tune::Good << noDevice
        << "kvikkari: no music: cannot open audio device (tried pulseaudio, alsa)";
    QTest::newRow("no audio device, quit without Close")
        << Tune::Good << noDevice + QStringList{QStringLiteral("--no-close")}
        << "kvikkari: no music: cannot open audio device (tried pulseaudio, alsa)";
    QTest::newRow("no soundfont")
        << Tune::Good
        << QStringList{QStringLiteral("--drivers="), QStringLiteral("--soundfont"),
                       QStringLiteral("/nonexistent/none.sf2")}
        << "kvikkari: no music: the soundfont /nonexistent/none.sf2 is missing";
    // The system's error text follows the file name in the message.
    QTest::newRow("no tune")
        << Tune::Missing << offline
        << "kvikkari: no music: cannot read Musa.mid: No such file or directory";
    // Only the start of the line is compared, so whatever follows the file name is not checked.
    QTest::newRow("tune is a directory")
        << Tune::Directory << offline << "kvikkari: no music: cannot read Musa.mid";
    // A FIFO once held the player in open() for good, and quitting waited on it.
    QTest::newRow("tune is a FIFO")
        << Tune::Fifo << offline << "kvikkari: no music: cannot read Musa.mid: not a regular file";
    QTest::newRow("tune is a FIFO, real output, quit without Close")
        << Tune::Fifo << QStringList{QStringLiteral("--drivers=null"), QStringLiteral("--no-close")}
        << "kvikkari: no music: cannot read Musa.mid: not a regular file";
    // A symbolic link to a device file must be refused as not a regular file, like the FIFO.
    QTest::newRow("tune links to /dev/zero")
        << Tune::DevZero << offline
        << "kvikkari: no music: cannot read Musa.mid: not a regular file";
    QTest::newRow("tune links to /dev/null")
        << Tune::DevNull << offline
        << "kvikkari: no music: cannot read Musa.mid: not a regular file";
    QTest::newRow("tune too large")
        << Tune::TooLarge << offline << "kvikkari: no music: Musa.mid is too large for a tune";
    QTest::newRow("empty tune") << Tune::Empty << offline
                                << "kvikkari: no music: Musa.mid is not a usable MIDI file "
                                   "(not a MIDI file)";
    QTest::newRow("text, not MIDI") << Tune::Text << offline
                                    << "kvikkari: no music: Musa.mid is not a usable MIDI file "
                                       "(not a MIDI file)";
    // The fixture tune with its last 10 bytes gone, so the parser finds a chunk shorter than its
    // declared length.
    QTest::newRow("truncated MIDI") << Tune::Truncated << offline
                                    << "kvikkari: no music: Musa.mid is not a usable MIDI file "
                                       "(truncated MIDI chunk)";
}

void TestMusicFailures::saysWhyInOneLine()
{
    QFETCH(Tune, tune);
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);

    // A fresh folder per row; it becomes the player's working folder below.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Musa.mid"));
    // The valid one-note tune, written as is for Good and shortened for Truncated.
    const QByteArray good = FixtureTune::oneNote();
    QFile file(path);
    switch (tune) {
    // Nothing is created, so opening Musa.mid fails with the system's no-such-file error.
    case Tune::Missing:
        break;
    case Tune::Directory:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Musa.mid")));
        break;
    case Tune::Fifo:
        // A named pipe with no writer at the tune's path.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
        break;
    case Tune::DevZero:
    case Tune::DevNull:
        // A symbolic link at the tune's path.
        QVERIFY(
            QFile::link(QLatin1String(tune == Tune::DevZero ? "/dev/zero" : "/dev/null"), path));
        break;
    // Good, Text, Empty, Truncated and TooLarge all create a regular file; Empty opens the file
    // and writes nothing.
    default:
        QVERIFY(file.open(QIODevice::WriteOnly));
        // For TooLarge the file grows to 16 × 1024 × 1024 + 1 = 16,777,217 bytes, one byte over 16
        // MiB.
        if (tune == Tune::Good)
            file.write(good);
        else if (tune == Tune::Text)
            file.write("MIDI? No: just some words that happen to sit in this file.\n");
        else if (tune == Tune::Truncated)
            file.write(good.left(good.size() - 10));
        else if (tune == Tune::TooLarge)
            QVERIFY(file.resize(16 * 1024 * 1024 + 1)); // sparse: nothing is written
        file.close();
    }

    // The probe runs in the row's folder, where the tune file sits under the name Musa.mid that
    // the expected lines use.
    QProcess probe;
    probe.setWorkingDirectory(dir.path());
    // MUSICPROBE_PATH is a build-time macro naming the player program under test.
    probe.start(QStringLiteral(MUSICPROBE_PATH), arguments);
    // Generous: only a hang should ever run into it.
    if (!probe.waitForFinished(60000)) {
        // The hung player is killed and reaped before the failure is reported, so no process
        // outlives the test.
        probe.kill();
        probe.waitForFinished();
        QFAIL("the player hung");
    }
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    // Every failure must still end the program normally with code 0: the game goes on without
    // music.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    // Empty pieces, such as the one after the final newline, are dropped before the lines are
    // counted.
    const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (line.isEmpty()) {
        // An empty expected line means stderr must be entirely empty.
        QCOMPARE(lines, QStringList());
    } else {
        // Exactly one line, which must begin with the expected text.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(line), qPrintable(lines.first()));
    }
}

void TestMusicFailures::saysWhatIsWrongWithTheSoundFont_data()
{
    QTest::addColumn<Font>("font");
    QTest::addColumn<QString>("line");
    QTest::newRow("missing") << Font::Missing
                             << "kvikkari: no music: the soundfont font.sf2 is missing";
    QTest::newRow("a directory") << Font::Directory
                                 << "kvikkari: no music: cannot read the soundfont font.sf2: "
                                    "not a regular file";
    QTest::newRow("empty") << Font::Empty
                           << "kvikkari: no music: font.sf2 is not a soundfont (empty file)";
    QTest::newRow("random bytes")
        << Font::Random << "kvikkari: no music: font.sf2 is not a soundfont (no soundfont header)";
    QTest::newRow("cut short") << Font::CutShort
                               << "kvikkari: no music: font.sf2 is not a soundfont (cut short)";
    QTest::newRow("a zone's sample past the list")
        << Font::SampleOutOfRange << "kvikkari: no music: cannot load the soundfont font.sf2";
    QTest::newRow("sample data cut short")
        << Font::SamplesCutShort
        << "kvikkari: no music: font.sf2 is not a soundfont (samples cut short)";
    // It plays, with the drums silent.
    QTest::newRow("without the drum kit the tune plays")
        << Font::WithoutDrums
        << "kvikkari: music: the soundfont font.sf2 lacks the tune's drum kit 0 (bank 128); "
           "that part stays silent";
    QTest::newRow("without the piano and the accordion the tune plays")
        << Font::DrumsOnly
        << "kvikkari: music: the soundfont font.sf2 lacks the tune's program 0 of bank 0, "
           "program 21 of bank 0; those parts stay silent";
}

void TestMusicFailures::saysWhatIsWrongWithTheSoundFont()
{
    QFETCH(Font, font);
    QFETCH(QString, line);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The font's path inside the row's folder. The player is given only the relative name
    // font.sf2, as the expected lines show it.
    const QString path = dir.filePath(QStringLiteral("font.sf2"));
    QFile file(path);
    switch (font) {
    case Font::Missing:
        break;
    case Font::Directory:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("font.sf2")));
        break;
    default: {
        QFile small(smallFont);
        QVERIFY(small.open(QIODevice::ReadOnly));
        QByteArray bytes;
        if (font == Font::Random) {
            // 256 KiB from a generator seeded with 31, so every run writes the same bytes. The
            // buffer is filled as size ÷ 4 32-bit words.
            bytes.resize(256 * 1024);
            QRandomGenerator(31).fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                           bytes.size() / 4);
        } else if (font == Font::CutShort) {
            // The first half of the small soundfont, ending in the middle of its data.
            bytes = small.read(small.size() / 2);
        } else if (font == Font::SamplesCutShort) {
            bytes = withSamplesCutShort(small.readAll());
            // An empty result means the font's layout was not as expected, and the row fails here
            // instead of testing nothing.
            QVERIFY(!bytes.isEmpty());
        } else if (font == Font::SampleOutOfRange) {
            bytes = withSampleOutOfRange(small.readAll());
            QVERIFY(!bytes.isEmpty());
        } else if (font == Font::WithoutDrums || font == Font::DrumsOnly) {
            bytes = withPresetsMoved(small.readAll(), font == Font::WithoutDrums);
            QVERIFY(!bytes.isEmpty());
        }
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The whole buffer must be written, or the player would see a different fault from the one
        // intended.
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
    }
    }
    // Every font row plays the same three-part tune, so that fonts missing parts can be reported
    // by program and bank.
    QFile tune(dir.filePath(QStringLiteral("Musa.mid")));
    QVERIFY(tune.open(QIODevice::WriteOnly));
    QVERIFY(tune.write(pianoAccordionAndDrums()) > 0);
    tune.close();

    QProcess probe;
    probe.setWorkingDirectory(dir.path());
    // An empty driver list and the relative font name, resolved in the row's folder.
    probe.start(
        QStringLiteral(MUSICPROBE_PATH),
        {QStringLiteral("--drivers="), QStringLiteral("--soundfont"), QStringLiteral("font.sf2")});
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        QFAIL("the player hung");
    }
    // However the font fails, the player must exit normally with code 0.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    // One line, all of it ours: none of GLib's "** CRITICAL **" blocks.
    QCOMPARE(errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts), QStringList{line});
}

// Creates a QCoreApplication without a GUI; the event loop drives QProcess in these tests.
QTEST_GUILESS_MAIN(TestMusicFailures)
#include "tst_musicfailures.moc"
