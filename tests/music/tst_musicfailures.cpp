// Whatever keeps the music from playing, the game goes on silently: the
// control takes the whole command sequence, goes away without crashing or
// hanging, and standard error gets one line saying why, nothing from FluidSynth
// or alsa-lib.
#include "fixturetune.h"

#include <QtTest>

#include <sys/stat.h>

namespace {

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
    DevNull
};

const QString goodFont = QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2");
// Real drivers pointed at places where no sound server or card can be.
const QStringList noDevice = {
    QStringLiteral("--drivers"), QStringLiteral("pulseaudio,alsa"),
    QStringLiteral("--option"),  QStringLiteral("audio.pulseaudio.server=unix:/nonexistent/pulse"),
    QStringLiteral("--option"),  QStringLiteral("audio.alsa.device=kvikkari_no_such_device")};

} // namespace

Q_DECLARE_METATYPE(Tune)

class TestMusicFailures : public QObject
{
    Q_OBJECT
private slots:
    void saysWhyInOneLine_data();
    void saysWhyInOneLine();
};

void TestMusicFailures::saysWhyInOneLine_data()
{
    QTest::addColumn<Tune>("tune");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line"); // empty: nothing at all on stderr

    const QStringList offline = {QStringLiteral("--drivers="), QStringLiteral("--soundfont"),
                                 goodFont};
    QTest::newRow("all well, offline") << Tune::Good << offline << QString();
    QTest::newRow("all well, null output, quit without Close")
        << Tune::Good << QStringList{QStringLiteral("--drivers=null"), QStringLiteral("--no-close")}
        << QString();
    QTest::newRow("destroyed while opening")
        << Tune::Good << QStringList{QStringLiteral("--drivers=null"), QStringLiteral("--at-once")}
        << QString();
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
        << "kvikkari: no music: cannot load the soundfont /nonexistent/none.sf2";
    QTest::newRow("no tune")
        << Tune::Missing << offline
        << "kvikkari: no music: cannot read Musa.mid: No such file or directory";
    QTest::newRow("tune is a directory")
        << Tune::Directory << offline << "kvikkari: no music: cannot read Musa.mid";
    // A FIFO once held the player in open() for good, and quitting waited on it.
    QTest::newRow("tune is a FIFO")
        << Tune::Fifo << offline << "kvikkari: no music: cannot read Musa.mid: not a regular file";
    QTest::newRow("tune is a FIFO, real output, quit without Close")
        << Tune::Fifo << QStringList{QStringLiteral("--drivers=null"), QStringLiteral("--no-close")}
        << "kvikkari: no music: cannot read Musa.mid: not a regular file";
    QTest::newRow("tune links to /dev/zero")
        << Tune::DevZero << offline
        << "kvikkari: no music: cannot read Musa.mid: not a regular file";
    QTest::newRow("tune links to /dev/null")
        << Tune::DevNull << offline
        << "kvikkari: no music: cannot read Musa.mid: not a regular file";
    QTest::newRow("empty tune") << Tune::Empty << offline
                                << "kvikkari: no music: Musa.mid is not a usable MIDI file "
                                   "(not a MIDI file)";
    QTest::newRow("text, not MIDI") << Tune::Text << offline
                                    << "kvikkari: no music: Musa.mid is not a usable MIDI file "
                                       "(not a MIDI file)";
    QTest::newRow("truncated MIDI") << Tune::Truncated << offline
                                    << "kvikkari: no music: Musa.mid is not a usable MIDI file "
                                       "(truncated MIDI chunk)";
    QTest::newRow("unknown command")
        << Tune::Good << offline + QStringList{QStringLiteral("--command=Rewind")}
        << "kvikkari: music: unknown command \"Rewind\" ignored";
    QTest::newRow("unknown device type")
        << Tune::Good << offline + QStringList{QStringLiteral("--device=CDAudio")}
        << "kvikkari: music: unknown device type \"CDAudio\" ignored";
}

void TestMusicFailures::saysWhyInOneLine()
{
    QFETCH(Tune, tune);
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Musa.mid"));
    const QByteArray good = FixtureTune::oneNote();
    QFile file(path);
    switch (tune) {
    case Tune::Missing:
        break;
    case Tune::Directory:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Musa.mid")));
        break;
    case Tune::Fifo:
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
        break;
    case Tune::DevZero:
    case Tune::DevNull:
        QVERIFY(
            QFile::link(QLatin1String(tune == Tune::DevZero ? "/dev/zero" : "/dev/null"), path));
        break;
    default:
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (tune == Tune::Good)
            file.write(good);
        else if (tune == Tune::Text)
            file.write("MIDI? No: just some words that happen to sit in this file.\n");
        else if (tune == Tune::Truncated)
            file.write(good.left(good.size() - 10));
        file.close();
    }

    QProcess probe;
    probe.setWorkingDirectory(dir.path());
    probe.start(QStringLiteral(MUSICPROBE_PATH), arguments);
    // Generous: only a hang should ever run into it.
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        QFAIL("the player hung");
    }
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (line.isEmpty()) {
        QCOMPARE(lines, QStringList());
    } else {
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(line), qPrintable(lines.first()));
    }
}

QTEST_GUILESS_MAIN(TestMusicFailures)
#include "tst_musicfailures.moc"
