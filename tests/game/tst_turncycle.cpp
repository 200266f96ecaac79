#include "turncycle.h"
#include "turnview.h"

#include <QTest>
#include <deque>

namespace {
// Records what the rules ask of the window, one line per request.
class RecordingView : public TurnView
{
public:
    QStringList log;
    bool timer = false;

    void hideHighScores() override { log << "hide table"; }
    void showScoreLabels() override { log << "show labels"; }
    void setTimerEnabled(bool on) override { timer = on; }
    void setScoreCaption(const QString &c) override { log << "caption " + c; }
    void showScoreMessage(const QString &t) override { log << "message " + t; }
    void offerScore(int s) override { log << QString("offer %1").arg(s); }
    void pop(int n) override { log << QString("pop %1").arg(n); }
    void endProgram() override { log << "end"; }
};

struct Fixture
{
    RecordingView view;
    std::deque<int> targets;
    TurnCycle turns{view, [this] {
                        const int t = targets.empty() ? 1 : targets.front();
                        if (!targets.empty())
                            targets.pop_front();
                        return t;
                    }};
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
        QCOMPARE(f.view.log, QStringList({"hide table", "show labels", "caption 0"}));
        QVERIFY(f.view.timer);
        f.view.log.clear();
        f.targets = {3};
        QCOMPARE(f.turns.tick(), std::optional<int>(995000));
        QCOMPARE(f.view.log, QStringList({"caption 0", "pop 3"}));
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
                f.turns.tick();
            else if (c == 'A')
                f.turns.aloitus();
            else
                f.turns.painallus(c.digitValue());
        }
        QCOMPARE(f.turns.pisteet(), score);
        QStringList shown;
        for (const QString &line : f.view.log)
            if (line.startsWith("message "))
                shown << line.mid(8);
        QCOMPARE(shown, messages);
    }

    void missedTurnIsJudgedBeforeAnythingPops()
    {
        Fixture f;
        f.targets = {2, 3};
        f.turns.aloitus();
        f.turns.tick();
        f.turns.painallus(2);
        f.turns.painallus(2);
        f.turns.tick(); // 3 drawn and popped; the player does nothing
        f.view.log.clear();
        f.targets = {4};
        QCOMPARE(f.turns.tick(), std::optional<int>(985000));
        // The label shows the full score before the verdict, then the game
        // ends with no target, so nothing pops.
        QCOMPARE(f.view.log, QStringList({"caption 2", "message Pisteesi: 2", "offer 2"}));
        QVERIFY(!f.view.timer);
        QCOMPARE(f.turns.oikea(), 0);
        QVERIFY(!f.turns.osui());
    }

    void wrongPressKeepsLabelButMessageHasTrueScore()
    {
        Fixture f;
        f.targets = {1, 1};
        f.turns.aloitus();
        f.turns.tick();
        f.turns.painallus(1);
        f.turns.tick();
        f.turns.painallus(1);
        f.view.log.clear();
        f.turns.painallus(2);
        QCOMPARE(f.view.log, QStringList({"message Pisteesi: 2", "offer 2"}));
    }

    void twoHundredthTickEndsTheProgram()
    {
        Fixture f;
        f.turns.aloitus();
        for (int i = 1; i < 199; ++i) {
            QCOMPARE(f.turns.tick(), std::optional<int>(1000000 - 5000 * i));
            f.turns.painallus(f.turns.oikea());
        }
        QCOMPARE(f.turns.tick(), std::optional<int>(5000)); // 199th, not pressed
        f.view.log.clear();
        QCOMPARE(f.turns.tick(), std::nullopt);
        QCOMPARE(f.view.log, QStringList({"end"}));
        QVERIFY(f.turns.ended());
        QCOMPARE(f.turns.tick(), std::nullopt);
        QCOMPARE(f.view.log, QStringList({"end"}));
    }

    void restartDuringGameResets()
    {
        Fixture f;
        f.targets = {2, 2};
        f.turns.aloitus();
        f.turns.tick();
        f.turns.painallus(2);
        f.turns.tick();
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
