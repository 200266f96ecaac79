/*
 * Tests TurnCycle through a Fixture that feeds it targets from a queue and records every game
 * over, whether a tick or a press produced it. Each test starts a game with aloitus(), then mixes
 * tick() and painallus() calls and compares the returned Turn or GameOver, and the state readers,
 * with expected values. The pause starts at 1000000 and shrinks by 5000 at each tick, so tick i
 * pauses 1000000 - 5000*i, and the 200th tick pauses 0 and ends the program. The toString
 * overloads let QCOMPARE print turns and scores readably when a comparison fails.
 */
#include "turncycle.h"

#include <QTest>
#include <deque>

using Turn = TurnCycle::Turn;
using GameOver = TurnCycle::GameOver;
using Score = std::optional<int>;

namespace {
// A tick that pops `target`, its label showing `score`.
Turn popping(int score, int target, int pause)
{
    // The fields go in the order score, game over, target, pause, last; a popping tick never ends
    // the game and is never the last.
    return {score, std::nullopt, target, pause, false};
}

// A tick that ends the game with `score`: nothing pops.
Turn ending(int score, int pause, bool last = false)
{
    // A target of 0 means nothing pops, and every expected ending here gives the game over the
    // same score as the label.
    return {score, GameOver{score}, 0, pause, last};
}

QByteArray text(Score score)
{
    // An absent score prints as none, so a game over before any game has started is told apart
    // from a score of 0.
    return score ? QByteArray::number(*score) : QByteArrayLiteral("none");
}

struct Fixture
{
    std::deque<int> targets;
    QList<Score> overs; // the score of every game over so far, from ticks and presses
    // This is the draw function handed to TurnCycle: each call takes the next queued target, and
    // an empty queue yields 1, so tests that queue nothing still get targets they can press by
    // reading oikea().
    TurnCycle turns{[this] {
        const int t = targets.empty() ? 1 : targets.front();
        if (!targets.empty())
            targets.pop_front();
        return t;
    }};

    std::optional<Turn> tick()
    {
        const std::optional<Turn> turn = turns.tick();
        // Only ticks that end a game add to overs; ordinary ticks leave it as it is.
        if (turn && turn->gameOver)
            overs << turn->gameOver->score;
        return turn;
    }
    std::optional<GameOver> press(int n)
    {
        const std::optional<GameOver> over = turns.painallus(n);
        if (over)
            overs << over->score;
        return over;
    }
};
} // namespace

// What a failed comparison prints.
char *toString(const Turn &turn)
{
    QByteArray s = "score " + text(turn.score);
    if (turn.gameOver)
        s += ", game over with " + text(turn.gameOver->score);
    s += ", pop " + QByteArray::number(turn.target) + ", pause " + QByteArray::number(turn.pause);
    if (turn.last)
        s += ", last";
    // QTest frees the returned string with delete[], so the text is copied with qstrdup.
    return qstrdup(s.constData());
}

char *toString(const GameOver &over)
{
    return qstrdup("game over with " + text(over.score));
}

template <typename T> char *toString(const std::optional<T> &value)
{
    // An empty optional, such as a tick after the program has ended, prints as nothing.
    return value ? toString(*value) : qstrdup("nothing");
}

namespace QTest {
template <> char *toString(const Score &score)
{
    return qstrdup(text(score).constData());
}
} // namespace QTest

class TestTurnCycle : public QObject
{
    Q_OBJECT
private slots:
    void startAndTick()
    {
        Fixture f;
        f.turns.aloitus();
        // A fresh game starts with the full 1000000 pause, so its first tick pauses 995000.
        QCOMPARE(f.turns.viive(), 1000000);
        QCOMPARE(f.turns.pisteet(), 0);
        QVERIFY(f.turns.osui());
        f.targets = {3};
        QCOMPARE(f.tick(), popping(0, 3, 995000));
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
        QTest::addColumn<QList<Score>>("overs"); // the scores of the games that ended

        // The script At2t4 starts a game, a tick draws 2, pressing 2 scores, a tick draws 4 and
        // pressing 4 scores, for 2 points and no game over.
        QTest::newRow("hits score") << QList<int>{2, 4} << "At2t4" << 2 << QList<Score>{};
        QTest::newRow("three hits in one turn") << QList<int>{2} << "At222" << 3 << QList<Score>{};
        // After one hit, pressing 1 against the target 2 ends the game with score 1, and pisteet()
        // drops to 0.
        QTest::newRow("wrong press ends") << QList<int>{2} << "At21" << 0 << QList<Score>{1};
        QTest::newRow("press before any game has no score")
            << QList<int>{} << "1" << 0 << QList<Score>{std::nullopt};
        QTest::newRow("press before first tick ends at once")
            << QList<int>{} << "A1" << 0 << QList<Score>{0};
        QTest::newRow("press before first tick after a game over")
            << QList<int>{1} << "At2A1" << 0 << QList<Score>{0, 0};
        QTest::newRow("restart keeps the old target until the tick")
            << QList<int>{3} << "At3A3" << 1 << QList<Score>{};
        // The script At2tt hits once, then a tick draws 3 and no press follows, so the next tick
        // ends the game with 1.
        QTest::newRow("missed turn ends at the next tick, nothing pops")
            << QList<int>{2, 3} << "At2tt" << 0 << QList<Score>{1};
        // The wrong press ends the game at 0, and the press after it reports another game over at
        // 0.
        QTest::newRow("press after a game over scores zero")
            << QList<int>{2} << "At14" << 0 << QList<Score>{0, 0};
    }
    void presses()
    {
        QFETCH(QList<int>, targets);
        QFETCH(QString, script);
        QFETCH(int, score);
        QFETCH(QList<Score>, overs);
        Fixture f;
        f.targets.assign(targets.begin(), targets.end());
        // Each character drives one call in order: t ticks, A starts a game, and any other
        // character is read as a digit and pressed.
        for (const QChar c : script) {
            if (c == 't')
                f.tick();
            else if (c == 'A')
                f.turns.aloitus();
            else
                f.press(c.digitValue());
        }
        QCOMPARE(f.turns.pisteet(), score);
        QCOMPARE(f.overs, overs);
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
        f.targets = {4};
        // The label shows the full score before the verdict, then the game
        // ends with no target, so nothing pops; the pause still runs.
        QCOMPARE(f.tick(), ending(2, 985000));
        QCOMPARE(f.turns.oikea(), 0);
        QVERIFY(!f.turns.osui());
    }

    void wrongPressKeepsLabelButGameOverHasTrueScore()
    {
        Fixture f;
        f.targets = {1, 1};
        f.turns.aloitus();
        QCOMPARE(f.tick(), popping(0, 1, 995000));
        f.press(1);
        QCOMPARE(f.tick(), popping(1, 1, 990000));
        f.press(1);
        // Two hits in the second turn make the true score 2, though the label shown by the last
        // tick said 1; afterwards the cycle's own score is back to 0.
        QCOMPARE(f.press(2), GameOver{2});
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
            const std::optional<Turn> turn = f.tick();
            QVERIFY(turn && !turn->last);
            // Tick i pauses 1000000 - 5000*i, for example 995000 at i = 1 and 10000 at i = 198;
            // pressing oikea() makes every turn a hit.
            QCOMPARE(turn->pause, 1000000 - 5000 * i);
            f.press(f.turns.oikea());
        }
        const std::optional<Turn> turn199 = f.tick();
        QVERIFY(turn199 && !turn199->last);
        QCOMPARE(turn199->pause, 5000);
        if (lastPressed)
            f.press(f.turns.oikea());
        // Ticks 1 to 198 were all pressed, so the score is 198, plus one when the 199th target was
        // pressed.
        const int score = lastPressed ? 199 : 198;
        QVERIFY(!f.turns.ended());
        QCOMPARE(f.tick(), ending(score, 0, true));
        QVERIFY(f.turns.ended());
        QCOMPARE(f.turns.pisteet(), 0);
        QCOMPARE(f.turns.oikea(), 0);
        QCOMPARE(f.turns.viive(), 0);
        // Once the program has ended, tick() returns nothing.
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
        // A restart mid-game resets the pause, the score and the hit state, but oikea() still
        // shows the target drawn by the last tick.
        f.turns.aloitus();
        QCOMPARE(f.turns.viive(), 1000000);
        QCOMPARE(f.turns.pisteet(), 0);
        QVERIFY(f.turns.osui());
        QCOMPARE(f.turns.oikea(), 2);
    }

    void drawsAreUniform()
    {
        // Index 0 is unused, so each face indexes its own counter.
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
