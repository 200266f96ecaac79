/*
 * Checks the commands the form sends to its music player, as RecordingMusic collects them in its
 * sent list. Building the fixture opens the tune and plays it, and each finished tune rewinds and
 * plays again. Each way the form can end emits ended exactly once, and every way but the game's
 * final tick also closes the player.
 */
#include "formfixture.h"
#include "recordingmusic.h"

#include <QAction>
#include <QSignalSpy>

class TestMusicCommands : public QObject
{
    Q_OBJECT
private slots:
    void startUpThenEveryEndRestarts()
    {
        RecordingMusic music;
        Fixture f{Pace{0, 0}, {}, &music};
        QCOMPARE(music.sent, QStringList({"file=Musa.mid", "Open", "Play"}));
        // Cleared so that only the commands caused by the two finished tunes are compared.
        music.sent.clear();
        music.finishTune();
        music.finishTune();
        QCOMPARE(music.sent, QStringList({"Prev", "Play", "Prev", "Play"}));
    }

    // Every way the program ends, once, and all but the game's last tick
    // close the player.
    void endings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("Lopeta") << "quit" << QStringList{"Close"};
        QTest::newRow("window closed") << "close" << QStringList{"Close"};
        QTest::newRow("signal") << "signal" << QStringList{"Close"};
        QTest::newRow("last tick") << "last tick" << QStringList{};
    }
    void endings()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, sent);
        RecordingMusic music;
        Fixture f{Pace{0, 0}, {}, &music};
        // Drops the start-up commands so that only what the ending sends is compared.
        music.sent.clear();
        QSignalSpy ended(f.form.get(), &Form1::ended);
        if (how == "quit") {
            f.form->menuItem("M_Lopeta")->trigger();
        } else if (how == "close") {
            f.form->close();
        } else if (how == "signal") {
            f.form->closeWithoutBoxes();
        } else {
            // With target 1 and key 1 pressed after each of 199 ticks, the window is still open;
            // the next tick is the one that closes it.
            f.target = 1;
            f.start();
            for (int i = 0; i < 199; ++i) {
                QVERIFY(f.tick());
                QTest::keyClick(f.form.get(), Qt::Key_1);
            }
            QVERIFY(f.form->isVisible());
            QVERIFY(f.tick());
        }
        QVERIFY(!f.form->isVisible());
        QCOMPARE(ended.size(), 1);
        QCOMPARE(music.sent, sent);
    }
};

QTEST_MAIN(TestMusicCommands)
#include "tst_musiccommands.moc"
