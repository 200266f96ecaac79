#include "turncycle.h"

#include <QTest>
#include <deque>

namespace {
// What a game over asks of the window, one line per request.
QStringList lines(const TurnCycle::GameOver &over)
{
    return {"message " + over.message, QString("offer %1").arg(over.score)};
}

// What a tick asks of the window, in the order the window acts on it.
QStringList lines(const TurnCycle::Turn &turn)
{
    QStringList log{"caption " + turn.caption};
    if (turn.gameOver)
        log << lines(*turn.gameOver);
    log << QString("pop %1").arg(turn.target) << QString("pause %1").arg(turn.pause);
    return log;
}

struct Fixture
{
    QStringList log; // every request of the window so far
    std::deque<int> targets;
    TurnCycle turns{[this] {
        const int t = targets.empty() ? 1 : targets.front();
        if (!targets.empty())
            targets.pop_front();
        return t;
    }};

    std::optional<TurnCycle::Turn> tick()
    {
        const std::optional<TurnCycle::Turn> turn = turns.tick();
        log << (turn ? lines(*turn) : QStringList{"end"});
        return turn;
    }
    void press(int n)
    {
        if (const std::optional<TurnCycle::GameOver> over = turns.painallus(n))
            log << lines(*over);
    }
};
} // namespace

class TestTurnCycle : public QObject
{
    Q_OBJECT
private slots:
    void startAndTick()
    {
        Fixture f;
        f.turns.aloitus();
        QCOMPARE(f.turns.viive(), 1000000);
        QCOMPARE(f.turns.pisteet(), 0);
        QVERIFY(f.turns.osui());
        f.targets = {3};
        QVERIFY(f.tick());
        QCOMPARE(f.log, QStringList({"caption 0", "pop 3", "pause 995000"}));
        QCOMPARE(f.turns.oikea(), 3);
        QVERIFY(!f.turns.osui());
    }

    // Each row: targets drawn by successive ticks, then a script of
    // "t" (tick), "A" (start a game) and digits (presses).
    void presses_data()
    {
        QTest::addColumn<QList<int>>("targets");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("score");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("hits score") << QList<int>{2, 4} << "At2t4" << 2 << QStringList{};
        QTest::newRow("three hits in one turn") << QList<int>{2} << "At222" << 3 << QStringList{};
        QTest::newRow("wrong press ends")
            << QList<int>{2} << "At21" << 0 << QStringList{"Pisteesi: 1"};
        QTest::newRow("press before any game")
            << QList<int>{} << "1" << 0 << QStringList{"Pisteesi: "};
        QTest::newRow("press before first tick ends at once")
            << QList<int>{} << "A1" << 0 << QStringList{"Pisteesi: 0"};
        QTest::newRow("press before first tick after a game over")
            << QList<int>{1} << "At2A1" << 0 << QStringList{"Pisteesi: 0", "Pisteesi: 0"};
        QTest::newRow("restart keeps the old target until the tick")
            << QList<int>{3} << "At3A3" << 1 << QStringList{};
        QTest::newRow("missed turn ends at the next tick, nothing pops")
            << QList<int>{2, 3} << "At2tt" << 0 << QStringList{"Pisteesi: 1"};
        QTest::newRow("press after a game over shows zero")
            << QList<int>{2}
            << "At1"
               "4"
            << 0 << QStringList{"Pisteesi: 0", "Pisteesi: 0"};
    }
    void presses()
    {
        QFETCH(QList<int>, targets);
        QFETCH(QString, script);
        QFETCH(int, score);
        QFETCH(QStringList, messages);
        Fixture f;
        f.targets.assign(targets.begin(), targets.end());
        for (const QChar c : script) {
            if (c == 't')
                f.tick();
            else if (c == 'A')
                f.turns.aloitus();
            else
                f.press(c.digitValue());
        }
        QCOMPARE(f.turns.pisteet(), score);
        QStringList shown;
        for (const QString &line : f.log)
            if (line.startsWith("message "))
                shown << line.mid(8);
        QCOMPARE(shown, messages);
    }

    void missedTurnIsJudgedBeforeAnythingPops()
    {
        Fixture f;
        f.targets = {2, 3};
        f.turns.aloitus();
        f.tick();
        f.press(2);
        f.press(2);
        f.tick(); // 3 drawn and popped; the player does nothing
        f.log.clear();
        f.targets = {4};
        QVERIFY(f.tick());
        // The label shows the full score before the verdict, then the game
        // ends with no target, so nothing pops; the pause still runs.
        QCOMPARE(f.log, QStringList({"caption 2", "message Pisteesi: 2", "offer 2", "pop 0",
                                     "pause 985000"}));
        QCOMPARE(f.turns.oikea(), 0);
        QVERIFY(!f.turns.osui());
    }

    void wrongPressKeepsLabelButMessageHasTrueScore()
    {
        Fixture f;
        f.targets = {1, 1};
        f.turns.aloitus();
        f.tick();
        f.press(1);
        f.tick();
        f.press(1);
        QCOMPARE(f.log.filter("caption"), QStringList({"caption 0", "caption 1"}));
        f.log.clear();
        f.press(2);
        QCOMPARE(f.log, QStringList({"message Pisteesi: 2", "offer 2"}));
        QCOMPARE(f.turns.pisteet(), 0);
        QCOMPARE(f.turns.oikea(), 0);
    }

    // The last tick ends the game as any game ends, with the full score, and
    // then the program; the last target is not judged either way.
    void twoHundredthTickEndsTheGameThenTheProgram_data()
    {
        QTest::addColumn<bool>("lastPressed");
        QTest::newRow("the 199th target pressed") << true;
        QTest::newRow("the 199th target missed") << false;
    }
    void twoHundredthTickEndsTheGameThenTheProgram()
    {
        QFETCH(bool, lastPressed);
        Fixture f;
        f.turns.aloitus();
        for (int i = 1; i < 199; ++i) {
            const std::optional<TurnCycle::Turn> turn = f.tick();
            QVERIFY(turn && !turn->last);
            QCOMPARE(turn->pause, 1000000 - 5000 * i);
            f.press(f.turns.oikea());
        }
        const std::optional<TurnCycle::Turn> turn199 = f.tick();
        QVERIFY(turn199 && !turn199->last);
        QCOMPARE(turn199->pause, 5000);
        if (lastPressed)
            f.press(f.turns.oikea());
        const int score = lastPressed ? 199 : 198;
        f.log.clear();
        QVERIFY(!f.turns.ended());
        const std::optional<TurnCycle::Turn> last = f.tick();
        QVERIFY(last);
        QVERIFY(last->last);
        QCOMPARE(f.log, QStringList({QString("caption %1").arg(score),
                                     QString("message Pisteesi: %1").arg(score),
                                     QString("offer %1").arg(score), "pop 0", "pause 0"}));
        QVERIFY(f.turns.ended());
        QCOMPARE(f.turns.pisteet(), 0);
        QCOMPARE(f.turns.oikea(), 0);
        QCOMPARE(f.turns.viive(), 0);
        QVERIFY(!f.tick());
    }

    void restartDuringGameResets()
    {
        Fixture f;
        f.targets = {2, 2};
        f.turns.aloitus();
        f.tick();
        f.press(2);
        f.tick();
        f.turns.aloitus();
        QCOMPARE(f.turns.viive(), 1000000);
        QCOMPARE(f.turns.pisteet(), 0);
        QVERIFY(f.turns.osui());
        QCOMPARE(f.turns.oikea(), 2);
    }

    void drawsAreUniform()
    {
        int counts[5] = {};
        const int n = 40000;
        for (int i = 0; i < n; ++i) {
            const int t = TurnCycle::clockDraw();
            QVERIFY(t >= 1 && t <= 4);
            ++counts[t];
        }
        // Each face within 5 standard deviations of n/4.
        for (int t = 1; t <= 4; ++t)
            QVERIFY2(qAbs(counts[t] - n / 4) < 5 * 87, qPrintable(QString::number(counts[t])));
    }
};

QTEST_APPLESS_MAIN(TestTurnCycle)
#include "tst_turncycle.moc"
