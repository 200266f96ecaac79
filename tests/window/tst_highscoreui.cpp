#include "blockedsave.h"
#include "capturedstderr.h"
#include "formfixture.h"

#include <QAction>
#include <QSignalSpy>
#include <cstdio>

namespace {
// Puts a new table in place as a careful writer (or `mv` of a restored
// backup) does: a new file renamed over the old one.
void replaceFile(Fixture &f, const QByteArray &bytes)
{
    const QString temp = f.dir.filePath("restored.tmp");
    QFile file(temp);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    QVERIFY(std::rename(temp.toLocal8Bit().constData(), f.scoreFile().toLocal8Bit().constData()) ==
            0);
}

// The list's lines below its heading.
QStringList listed(const QStringList &names, const QList<int> &scores)
{
    QStringList lines;
    for (int i = 0; i < names.size(); ++i)
        lines << names[i] + "\t" + HighScoreTable::scoreText(scores[i]);
    return lines;
}
} // namespace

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

    // Every way the program ends from outside keeps the table; none adds the
    // running game.
    void endingsSave_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("quit from the menu") << "quit";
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
        if (how == "quit")
            f.form->menuItem("M_Lopeta")->trigger();
        else
            f.form->close();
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

    // A game that reaches its last tick ends as any game ends: the score box,
    // the name box when the result belongs in the table, the save; then the
    // program ends.
    void lastTickEndsTheGameThenTheProgram_data()
    {
        QTest::addColumn<QList<int>>("scores");
        QTest::addColumn<int>("place"); // -1: the result does not belong in the table
        QTest::newRow("the best result of all") << Scores << 0;
        QTest::newRow("below the others")
            << QList<int>{900, 800, 700, 600, 500, 400, 300, 250, 220, 5} << 9;
        QTest::newRow("not among the ten") << QList<int>(10, 1000) << -1;
    }
    void lastTickEndsTheGameThenTheProgram()
    {
        QFETCH(QList<int>, scores);
        QFETCH(int, place);
        Fixture f{Pace{0, 0}, tableFile(Names, scores)};
        f.dialogs.answers << "Sinnikäs";
        QSignalSpy ended(f.form.get(), &Form1::ended);
        f.target = 1;
        f.start();
        bool shownDuringBoxes = false;
        f.dialogs.onMessage = [&] { shownDuringBoxes = f.form->isVisible(); };
        for (int i = 0; i < 199; ++i) {
            QVERIFY(f.tick());
            QTest::keyClick(f.form.get(), Qt::Key_1);
        }
        QVERIFY(f.dialogs.messages.isEmpty());
        QVERIFY(f.tick());
        QCOMPARE(f.dialogs.messages, QStringList({"Pisteesi: 199"}));
        QVERIFY(shownDuringBoxes);
        QCOMPARE(f.dialogs.prompts.size(), place < 0 ? 0 : 1);
        QCOMPARE(ended.size(), 1);
        QVERIFY(!f.form->isVisible());
        QStringList names = Names;
        QList<int> expected = scores;
        if (place >= 0) {
            names.insert(place, "Sinnikäs");
            names.removeLast();
            expected.insert(place, 199);
            expected.removeLast();
        }
        QCOMPARE(f.savedTable(), tableFile(names, expected));
        // Nothing more runs: no tick, and a press starts no further game over.
        QVERIFY(!f.tick());
        QTest::keyClick(f.form.get(), Qt::Key_2);
        QCOMPARE(f.dialogs.messages.size(), 1);
    }

    // A result is judged against the table as the file holds it when the game
    // ends, not as it was read at start-up (a restore while the game runs),
    // and joins that table.
    void resultJudgedAgainstTheFileAsItNowStands_data()
    {
        QTest::addColumn<QList<int>>("start");
        QTest::addColumn<QList<int>>("onDisk");
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("place");
        const QList<int> low(10, -1);
        const QList<int> high(10, 1000);
        QTest::newRow("a lower table restored: a zero enters") << Scores << low << 0 << 0;
        QTest::newRow("a higher table restored: no name box") << low << high << 55 << -1;
        QTest::newRow("one entry changed")
            << Scores << QList<int>{90, 80, 70, 60, 50, 40, 30, 20, 10, -3} << 0 << 9;
    }
    void resultJudgedAgainstTheFileAsItNowStands()
    {
        QFETCH(QList<int>, start);
        QFETCH(QList<int>, onDisk);
        QFETCH(int, score);
        QFETCH(int, place);
        Fixture f{Pace{0, 0}, tableFile(Names, start)};
        const QStringList others{"Uusi1", "Uusi2", "Uusi3", "Uusi4", "Uusi5",
                                 "Uusi6", "Uusi7", "Uusi8", "Uusi9", "Uusi10"};
        replaceFile(f, tableFile(others, onDisk));
        f.dialogs.answers << "Tulokas";
        if (score == 0)
            QTest::keyClick(f.form.get(), Qt::Key_1); // a press with no game running
        else
            scoreAndEnd(f, score);
        QCOMPARE(f.dialogs.prompts.size(), place < 0 ? 0 : 1);
        QStringList names = others;
        QList<int> expected = onDisk;
        if (place >= 0) {
            names.insert(place, "Tulokas");
            names.removeLast();
            expected.insert(place, score);
            expected.removeLast();
        }
        QCOMPARE(f.savedTable(), tableFile(names, expected));
        // The list then shows that table.
        f.form->menuItem("M_Parhaat")->trigger();
        QCOMPARE(f.box("Parhaat")->printedLines().mid(2), listed(names, expected));
    }

    // A shown list shows the table as it now stands: after a name is entered,
    // after the file changed on disk, however the file was written.
    void shownListFollowsTheTable_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a name entered") << "entered";
        QTest::newRow("the file replaced by a rename") << "renamed";
        QTest::newRow("the file written in place") << "in place";
        QTest::newRow("the file removed and written again") << "removed";
    }
    void shownListFollowsTheTable()
    {
        QFETCH(QString, change);
        Fixture f{Pace{0, 0}, tableFile(Names, Scores)};
        f.form->menuItem("M_Parhaat")->trigger();
        PictureBox *box = f.box("Parhaat");
        QCOMPARE(box->printedLines().mid(2), listed(Names, Scores));
        QStringList names = Names;
        QList<int> scores = Scores;
        if (change == "entered") {
            f.dialogs.answers << "Nopea";
            // The list opened during a game, which then ends.
            f.start();
            f.target = 1;
            f.tick();
            f.form->menuItem("M_Parhaat")->trigger();
            for (int i = 0; i < 85; ++i)
                QTest::keyClick(f.form.get(), Qt::Key_1);
            QTest::keyClick(f.form.get(), Qt::Key_2);
            QCOMPARE(f.dialogs.prompts.size(), 1);
            names.insert(1, "Nopea");
            scores.insert(1, 85);
            names.removeLast();
            scores.removeLast();
            QVERIFY(box->isVisible());
            QCOMPARE(box->printedLines().mid(2), listed(names, scores));
            return;
        }
        names = QStringList{"Uusi1", "Uusi2", "Uusi3", "Uusi4", "Uusi5",
                            "Uusi6", "Uusi7", "Uusi8", "Uusi9", "Uusi10"};
        scores = QList<int>{500, 400, 300, 200, 100, 90, 80, 70, 60, 50};
        const QByteArray bytes = tableFile(names, scores);
        if (change == "renamed") {
            replaceFile(f, bytes);
        } else {
            if (change == "removed") {
                QVERIFY(QFile::remove(f.scoreFile()));
                QTest::qWait(500);
            }
            QFile file(f.scoreFile());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        QTRY_COMPARE_WITH_TIMEOUT(box->printedLines().mid(2), listed(names, scores), 10000);
    }

    void failedSaveSaysSoAndKeepsTheOldFile()
    {
        Fixture f{Pace{0, 0}, tableFile(Names, Scores)};
        f.dialogs.answers << "Uusi";
        scoreAndEnd(f, 95);
        blockSaving(f);
        f.dialogs.messages.clear();
        f.form->menuItem("M_Lopeta")->trigger();
        QCOMPARE(f.dialogs.messages.size(), 1);
        QVERIFY2(f.dialogs.messages[0].startsWith("Tuloksia ei voitu tallentaa"),
                 qPrintable(f.dialogs.messages[0]));
        QVERIFY(QFileInfo(f.scoreFile()).isDir());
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
