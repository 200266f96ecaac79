#include "formfixture.h"

#include <QTest>

// Input that comes while a tick is busy waits and is handled in order once
// the tick is over. A press among it that ends the game opens the score box,
// and from then on the box has the keyboard: what still waits goes to it.
class TestHeldInput : public QObject
{
    Q_OBJECT
private slots:
    void heldInput_data()
    {
        // What the player does while a tick is busy, in order: a digit key,
        // F1, or "cN", a click on square N. The target is 2.
        QTest::addColumn<QString>("input");
        // The tick before is missed: its miss check ends the game inside
        // this tick, before any of the input comes.
        QTest::addColumn<bool>("missed");
        // Every score in the table is -1, so any game enters it; otherwise
        // none of these games does.
        QTest::addColumn<bool>("lowTable");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("nameBoxes");
        QTest::addColumn<QStringList>("keysInBox");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("viive");
        QTest::addColumn<int>("pisteet");

        const QStringList none;
        QTest::newRow("three hits in one turn add three")
            << "2 2 2" << false << false << none << 0 << none << true << 995000 << 3;
        QTest::newRow("hits before the ending press count")
            << "2 2 1" << false << false << QStringList{"Pisteesi: 2"} << 0 << none << false
            << 995000 << 0;
        QTest::newRow("digits after the ending press go to the box")
            << "2 1 2 3 4 1 2 3 4" << false << false << QStringList{"Pisteesi: 1"} << 0
            << QStringList{"2", "3", "4", "1", "2", "3", "4"} << false << 995000 << 0;
        QTest::newRow("a mash that enters the table: one name box")
            << "1 2 3 4 1 2 3 4" << false << true << QStringList{"Pisteesi: 0"} << 1
            << QStringList{"2", "3", "4", "1", "2", "3", "4"} << false << 995000 << 0;
        QTest::newRow("clicks after the ending press go nowhere")
            << "c2 1 c2 c3 2" << false << false << QStringList{"Pisteesi: 1"} << 0
            << QStringList{"2"} << false << 995000 << 0;
        // The restart leaves the target alone: until the next tick the old
        // one still counts.
        QTest::newRow("F1 restarts, the old target scores in the new game")
            << "2 F1 2 2 1 3" << false << false << QStringList{"Pisteesi: 2"} << 0
            << QStringList{"3"} << false << 1000000 << 0;
        QTest::newRow("F1 restarts, a wrong press ends the new game")
            << "2 F1 3 2" << false << false << QStringList{"Pisteesi: 0"} << 0 << QStringList{"2"}
            << false << 1000000 << 0;
        QTest::newRow("F1 after the ending press goes to the box")
            << "1 F1 2" << false << false << QStringList{"Pisteesi: 0"} << 0 << QStringList{"2"}
            << false << 995000 << 0;
        // Typed after the miss's box had closed, while the rest of the tick
        // ran: the first is a press after the game, which shows its own box.
        QTest::newRow("presses held after a missed turn's box")
            << "3 1 2" << true << false << QStringList{"Pisteesi: 0", "Pisteesi: 0"} << 0
            << QStringList{"1", "2"} << false << 990000 << 0;
    }
    void heldInput()
    {
        QFETCH(QString, input);
        QFETCH(bool, missed);
        QFETCH(bool, lowTable);
        QFETCH(QStringList, messages);
        QFETCH(int, nameBoxes);
        QFETCH(QStringList, keysInBox);
        QFETCH(bool, playing);
        QFETCH(int, viive);
        QFETCH(int, pisteet);

        Fixture f{Pace{}, tableFile(Names, lowTable ? QList<int>(10, -1) : Scores)};
        f.dialogs.realBoxes = true;
        f.start();
        f.target = 2;
        if (missed) {
            QVERIFY(f.tick());
            f.passMs(2000);
        }
        QVERIFY(f.tick());
        QVERIFY(f.probe().busyTime().isBusy());
        const QStringList boxesBefore = f.dialogs.messages;
        for (const QString &what : input.split(' ')) {
            if (what == "F1")
                QTest::keyClick(f.form.get(), Qt::Key_F1);
            else if (what.startsWith('c'))
                QTest::mouseClick(f.box(qPrintable("Nappi" + what.mid(1))), Qt::LeftButton);
            else
                QTest::keyClick(f.form.get(), Qt::Key(Qt::Key_0 + what.toInt()));
        }
        QCOMPARE(f.dialogs.messages, boxesBefore); // nothing is handled during the tick
        f.passMs(2000);
        QVERIFY(!f.probe().busyTime().isBusy());

        QCOMPARE(f.dialogs.messages, messages);
        QCOMPARE(f.dialogs.prompts.size(), nameBoxes);
        QCOMPARE(f.dialogs.boxKeys, keysInBox);
        QCOMPARE(f.probe().timer1().isEnabled(), playing);
        QCOMPARE(f.probe().turns().viive(), viive);
        QCOMPARE(f.score(), pisteet);
        if (lowTable) {
            int entered = 0;
            for (int i = 0; i < HighScoreTable::Size; ++i)
                entered += f.form->highScores().score(i) >= 0;
            QCOMPARE(entered, nameBoxes);
        }
        // The box is gone and the window has the keyboard again.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A due tick that waits for the input before it ticks once when let go,
    // and never when the timer was stopped meanwhile; no second tick comes
    // while one waits.
    void dueTickWaitsForTheInputBeforeIt()
    {
        FormTimer timer;
        timer.setInterval(50);
        std::function<void()> letGo;
        timer.setBeforeTick([&](std::function<void()> tick) { letGo = std::move(tick); });
        int ticks = 0;
        connect(&timer, &FormTimer::tick, this, [&] { ++ticks; });

        timer.setEnabled(true);
        QVERIFY(timer.fireNow());
        QCOMPARE(ticks, 0);
        QVERIFY(!timer.fireNow());
        letGo();
        letGo();
        QCOMPARE(ticks, 1);

        timer.release();
        QVERIFY(timer.fireNow());
        timer.setEnabled(false); // the game ended before the tick
        letGo();
        QCOMPARE(ticks, 1);
        timer.setEnabled(true); // a new game ticks as ever
        QVERIFY(timer.fireNow());
        letGo();
        QCOMPARE(ticks, 2);
    }
};

QTEST_MAIN(TestHeldInput)
#include "tst_heldinput.moc"
