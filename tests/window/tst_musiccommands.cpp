#include "formfixture.h"
#include "musiccontrol.h"

#include <QAction>

namespace {
// Writes down every property and command the window sends.
class RecordingMusic : public MusicControl
{
public:
    QStringList sent;
    void setVisible(bool v) override { sent << QString("visible=%1").arg(v); }
    void setDeviceType(const QString &t) override { sent << "device=" + t; }
    void setFileName(const QString &f) override { sent << "file=" + f; }
    void setCommand(const QString &c) override { sent << c; }
    void finishTune() { emit done(1); }
};
} // namespace

class TestMusicCommands : public QObject
{
    Q_OBJECT
private slots:
    void startUpThenEveryEndRestarts()
    {
        RecordingMusic music;
        Fixture f{Pace{0, 0}, {}, &music};
        QCOMPARE(music.sent,
                 QStringList({"visible=0", "device=Sequencer", "file=Musa.mid", "Open", "Play"}));
        music.sent.clear();
        music.finishTune();
        music.finishTune();
        QCOMPARE(music.sent, QStringList({"Prev", "Play", "Prev", "Play"}));
    }

    void quitCloses()
    {
        RecordingMusic music;
        Fixture f{Pace{0, 0}, {}, &music};
        music.sent.clear();
        f.form->menuItem("M_Lopeta")->trigger();
        QCOMPARE(music.sent, QStringList({"Close"}));
    }

    void lastTickSendsNothing()
    {
        RecordingMusic music;
        Fixture f{Pace{0, 0}, {}, &music};
        music.sent.clear();
        f.target = 1;
        f.start();
        for (int i = 0; i < 199; ++i) {
            QVERIFY(f.tick());
            QTest::keyClick(f.form.get(), Qt::Key_1);
        }
        QVERIFY(f.form->isVisible());
        QVERIFY(f.tick());
        QVERIFY(!f.form->isVisible());
        QVERIFY(music.sent.isEmpty());
    }
};

QTEST_MAIN(TestMusicCommands)
#include "tst_musiccommands.moc"
