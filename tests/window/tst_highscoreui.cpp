#include "capturedstderr.h"
#include "formfixture.h"

#include <QAction>
#include <QSignalSpy>

class TestHighScoreUi : public QObject
{
    Q_OBJECT
private slots:
    void enteringAResult()
    {
        Fixture f{Pace{0, 0}, tableFile(Names, Scores)};
        f.dialogs.answers << "Äänekoski-Östersund";
        scoreAndEnd(f, 55);
        QCOMPARE(f.dialogs.messages, QStringList({"Pisteesi: 55"}));
        QCOMPARE(f.dialogs.prompts, QStringList({"Nimesi?|Olet yksi parhaista!|"}));
        const HighScoreTable &t = f.form->highScores();
        QCOMPARE(t.name(4), QString("Äänekoski-"));
        QCOMPARE(t.score(4), 55);
        QCOMPARE(t.name(5), QString("Lyyli"));
        QCOMPARE(t.name(9), QString("Elli"));

        // Cancel gives an empty name with the score.
        scoreAndEnd(f, 100);
        QCOMPARE(t.name(0), QString());
        QCOMPARE(t.score(0), 100);
    }

    void zeroNeverEntersATableOfZeros()
    {
        Fixture f{Pace{0, 0}, tableFile(QStringList(10, "x"), QList<int>(10, 0))};
        QTest::keyClick(f.form.get(), Qt::Key_3); // a press with no game running
        QCOMPARE(f.dialogs.messages, QStringList({"Pisteesi: "}));
        QVERIFY(f.dialogs.prompts.isEmpty());
    }

    void showingTheTable()
    {
        Fixture f{Pace{0, 0}, tableFile(Names, Scores)};
        PictureBox *box = f.box("Parhaat");
        f.form->menuItem("M_Parhaat")->trigger();
        f.form->menuItem("M_Parhaat")->trigger();
        QVERIFY(box->isVisible());
        const QStringList lines = box->printedLines();
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines[0], QString("10 Parasta Pelaajaa:"));
        QCOMPARE(lines[1], QString());
        QCOMPARE(lines[2], QString("Aino\t 90 "));
        QCOMPARE(lines[11], QString("Urho\t 5 "));
        // In front of the politicians it overlaps.
        f.form->menuItem("M_Poliitikot")->trigger();
        f.form->menuItem("M_Parhaat")->trigger();
        QVERIFY(f.form->centralWidget()->children().last() == box);
        // A click on it, or a new game, hides it.
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isVisible());
        f.form->menuItem("M_Parhaat")->trigger();
        f.start();
        QVERIFY(!box->isVisible());
    }

    // Every way the program ends keeps the table; none adds the running game.
    void endingsSave_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("quit from the menu") << "quit";
        QTest::newRow("the game's last tick") << "last tick";
        QTest::newRow("closed by the window system") << "close";
    }
    void endingsSave()
    {
        QFETCH(QString, how);
        Fixture f{Pace{0, 0}, tableFile(Names, Scores)};
        f.dialogs.answers << "Kalle, \"K\"";
        scoreAndEnd(f, 75);
        f.start();
        f.tick();
        QTest::keyClick(f.form.get(), Qt::Key_1); // a running game's point
        QSignalSpy ended(f.form.get(), &Form1::ended);
        if (how == "quit") {
            f.form->menuItem("M_Lopeta")->trigger();
        } else if (how == "close") {
            f.form->close();
        } else {
            for (int i = 0; i < 198; ++i) {
                QTest::keyClick(f.form.get(), Qt::Key_1);
                f.tick();
            }
            QVERIFY(f.form->isVisible());
            f.tick();
        }
        QCOMPARE(ended.size(), 1);
        QVERIFY(!f.form->isVisible());
        QStringList names = Names;
        names.insert(2, "Kalle, \"K\"");
        names.removeLast();
        QList<int> scores = Scores;
        scores.insert(2, 75);
        scores.removeLast();
        QCOMPARE(f.savedTable(), tableFile(names, scores));
    }

    void failedSaveSaysSoAndKeepsTheOldFile()
    {
        Fixture f{Pace{0, 0}, tableFile(Names, Scores)};
        // A folder where the new file must go makes the save fail, even as root.
        f.dialogs.answers << "Uusi";
        scoreAndEnd(f, 95);
        const QString temp = f.scoreFile();
        QFile::remove(temp);
        QVERIFY(QDir(f.dir.path()).mkpath("Parhaat.txt"));
        f.dialogs.messages.clear();
        f.form->menuItem("M_Lopeta")->trigger();
        QCOMPARE(f.dialogs.messages.size(), 1);
        QVERIFY2(f.dialogs.messages[0].startsWith("Tuloksia ei voitu tallentaa"),
                 qPrintable(f.dialogs.messages[0]));
        QVERIFY(QFileInfo(temp).isDir());
    }

    void faultyFileIsReportedOnce()
    {
        CapturedStderr err;
        Fixture f{Pace{0, 0}, "Aino\r\nEino\r\n"};
        const QStringList told = err.lines(QRegularExpression("^kvikkari: "));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QRegularExpression("^kvikkari: .*Parhaat\\.txt: .+")),
                 qPrintable(told[0]));
        QCOMPARE(f.form->highScores().name(1), QString("Eino"));
        QCOMPARE(f.form->highScores().score(0), 0);
    }
};

QTEST_MAIN(TestHighScoreUi)
#include "tst_highscoreui.moc"
