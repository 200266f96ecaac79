#include "formfixture.h"

#include <QAction>

namespace {
constexpr qint64 StepNs = 500000; // one one-twip step at the game's pace

bool samePicture(PictureBox *a, PictureBox *b)
{
    return !a->picture().isNull() && a->picture().cacheKey() == b->picture().cacheKey();
}

void choose(Fixture &f, const QString &item)
{
    f.form->menuItem(item)->trigger();
}

// A game under way with the set of a menu item (none: the set it starts
// with), and the targets the test pops.
struct SetGame : Fixture
{
    explicit SetGame(const char *item = nullptr, Pace pace = Pace{0, 0}) : Fixture(pace)
    {
        if (item)
            choose(*this, item);
        start();
    }
    // A tick whose target is button n: n pops.
    void pop(int n)
    {
        target = n;
        QVERIFY(tick());
    }
    // Button n pops and is pressed, so the game goes on.
    void popAndPress(int n)
    {
        pop(n);
        QTest::keyClick(form.get(), Qt::Key(Qt::Key_0 + n));
    }
    bool shows(const char *button, const char *picture)
    {
        return samePicture(box(button), box(picture));
    }
};
} // namespace

class TestButtonSets : public QObject
{
    Q_OBJECT
private slots:
    void pictures()
    {
        Fixture f;
        for (const char *name :
             {"PNappi2", "PNappi3", "PNappi4", "Virkamo1", "Virkamo2", "Tumo1", "Tumo2", "Kerpo1",
              "Kerpo2", "Jusla1", "Jusla2", "Vaako1", "Vaako2"})
            QVERIFY2(!f.box(name)->picture().isNull(), name);
        // Auto-size: the picture and two pixels of border on each side.
        QCOMPARE(f.box("PNappi2")->size(), QSize(110, 132));
        QCOMPARE(f.box("Tumo1")->size(), QSize(103, 124));
    }

    // Each row: the items chosen in order; then which set shows and what.
    void switching_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("shown"); // "", "P" or "B"

        QTest::newRow("politicians") << QStringList{"M_Poliitikot"} << "P";
        QTest::newRow("band") << QStringList{"M_Rimpula"} << "B";
        QTest::newRow("band then plain") << QStringList{"M_Rimpula", "M_Tavalliset"} << "";
        QTest::newRow("politicians then band") << QStringList{"M_Poliitikot", "M_Rimpula"} << "B";
        QTest::newRow("band twice") << QStringList{"M_Rimpula", "M_Rimpula"} << "B";
        QTest::newRow("band then politicians") << QStringList{"M_Rimpula", "M_Poliitikot"} << "P";
    }
    void switching()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QString, shown);
        Fixture f;
        for (const QString &item : chosen)
            choose(f, item);
        const QHash<QString, QString> items{
            {"", "M_Tavalliset"}, {"P", "M_Poliitikot"}, {"B", "M_Rimpula"}};
        for (auto it = items.begin(); it != items.end(); ++it)
            QCOMPARE(f.form->menuItem(it.value())->isChecked(), it.key() == shown);
        for (int n = 1; n <= 4; ++n) {
            for (const QString set : {"", "P", "B"}) {
                PictureBox *b = f.form->box(set + "Nappi" + QString::number(n));
                QVERIFY2(b->isVisible() == (set == shown), qPrintable(b->objectName()));
            }
        }
        if (shown == "P") {
            QVERIFY(samePicture(f.box("PNappi1"), f.box("Virkamo1")));
        } else if (shown == "B") {
            QVERIFY(samePicture(f.box("BNappi1"), f.box("Tumo1")));
            QVERIFY(samePicture(f.box("BNappi2"), f.box("Kerpo1")));
            QVERIFY(samePicture(f.box("BNappi3"), f.box("Jusla1")));
            QVERIFY(samePicture(f.box("BNappi4"), f.box("Vaako1")));
        }
    }

    // The top of the popping box after a number of one-twip steps.
    void paths_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<int>>("tops");

        const QList<int> steps{0, 15, 75, 150, 151, 225, 300};
        QTest::newRow("square jumps") << "M_Tavalliset" << 3 << "Nappi3" << steps
                                      << QList<int>{360, 345, 285, 210, 211, 285, 360};
        QTest::newRow("politician 2 ducks") << "M_Poliitikot" << 2 << "PNappi2" << steps
                                            << QList<int>{480, 495, 555, 630, 629, 555, 480};
        QTest::newRow("politician 3 jumps") << "M_Poliitikot" << 3 << "PNappi3" << steps
                                            << QList<int>{480, 465, 405, 330, 331, 405, 480};
        QTest::newRow("politician 4 ducks") << "M_Poliitikot" << 4 << "PNappi4" << steps
                                            << QList<int>{480, 495, 555, 630, 629, 555, 480};
        QTest::newRow("holder walks for the blink")
            << "M_Poliitikot" << 1 << "Virkamo1" << QList<int>{0, 100, 299, 300}
            << QList<int>{3240, 3340, 3539, 3240};
    }
    void paths()
    {
        QFETCH(QString, item);
        QFETCH(int, target);
        QFETCH(QString, box);
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, tops);
        SetGame f(qPrintable(item), Pace{});
        f.pop(target);
        PictureBox *b = f.form->box(box);
        qint64 at = 0;
        for (int i = 0; i < steps.size(); ++i) {
            f.passNs((steps[i] - at) * StepNs);
            at = steps[i];
            QVERIFY2(b->top() == tops[i],
                     qPrintable(QString("step %1: top %2").arg(at).arg(b->top())));
        }
        f.passMs(2000);
        QVERIFY(!f.probe().busyTime().isBusy());
        QCOMPARE(b->top(), tops.first());
    }

    void politicianBlinks()
    {
        SetGame f("M_Poliitikot", Pace{});
        f.pop(1);
        QVERIFY(f.shows("PNappi1", "Virkamo2"));
        f.passNs(299 * StepNs);
        QVERIFY(f.shows("PNappi1", "Virkamo2"));
        f.passNs(StepNs);
        QVERIFY(f.shows("PNappi1", "Virkamo1"));
        QCOMPARE(f.box("PNappi1")->top(), 480);
    }

    void bandCounters()
    {
        SetGame f("M_Rimpula");
        f.popAndPress(1); // the first pop shows the alternate
        QCOMPARE(f.form->buttonSets().vaihe(1), 1);
        QVERIFY(f.shows("BNappi1", "Tumo2"));
        f.popAndPress(2);
        QVERIFY(f.shows("BNappi2", "Kerpo2"));
        QVERIFY(f.shows("BNappi1", "Tumo2")); // stays until its next pop
        f.popAndPress(1);
        QCOMPARE(f.form->buttonSets().vaihe(1), 2);
        QVERIFY(f.shows("BNappi1", "Tumo1"));

        // Choosing the band again shows the base pictures and starts every
        // cycle afresh: whatever a member's phase was, its next pop shows.
        choose(f, "M_Tavalliset");
        choose(f, "M_Rimpula");
        QVERIFY(f.shows("BNappi2", "Kerpo1"));
        f.popAndPress(2);
        QVERIFY(f.shows("BNappi2", "Kerpo2"));
        f.popAndPress(2);
        QVERIFY(f.shows("BNappi2", "Kerpo1"));
        // A new game does not reset them.
        f.start();
        f.popAndPress(2);
        QCOMPARE(f.form->buttonSets().vaihe(2), 1);
        QCOMPARE(f.score(), 1);
        QVERIFY(f.dialogs.messages.size() == 0);
    }

    // However often each member popped before, after the band is chosen
    // again (from another set, or while it shows) every member's next pop
    // changes its picture.
    void everyPopShowsAfterChoosingAgain_data()
    {
        QTest::addColumn<QList<int>>("popsBefore"); // of members 1..4
        QTest::addColumn<QString>("between");       // item chosen before the band again, or ""

        QTest::newRow("one pop each, via plain") << QList<int>{1, 1, 1, 1} << "M_Tavalliset";
        QTest::newRow("mixed, via politicians") << QList<int>{1, 2, 3, 0} << "M_Poliitikot";
        QTest::newRow("mixed, band twice") << QList<int>{3, 0, 1, 2} << "";
    }
    void everyPopShowsAfterChoosingAgain()
    {
        QFETCH(QList<int>, popsBefore);
        QFETCH(QString, between);
        SetGame f("M_Rimpula");
        for (int n = 1; n <= 4; ++n)
            for (int i = 0; i < popsBefore[n - 1]; ++i)
                f.popAndPress(n);
        if (!between.isEmpty())
            choose(f, between);
        choose(f, "M_Rimpula");
        for (int n = 1; n <= 4; ++n) {
            PictureBox *member = f.form->box("BNappi" + QString::number(n));
            for (int pop = 1; pop <= 2; ++pop) {
                const qint64 before = member->picture().cacheKey();
                f.popAndPress(n);
                QVERIFY2(
                    member->picture().cacheKey() != before,
                    qPrintable(QString("member %1, pop %2 after choosing again").arg(n).arg(pop)));
            }
        }
        QVERIFY(f.dialogs.messages.isEmpty());
    }

    void switchingDuringAGameKeepsTheTarget()
    {
        SetGame f;
        f.pop(3);
        choose(f, "M_Poliitikot");
        QTest::mouseClick(f.box("PNappi3"), Qt::LeftButton);
        QCOMPARE(f.score(), 1);
        choose(f, "M_Rimpula");
        QTest::mouseClick(f.box("BNappi3"), Qt::LeftButton);
        QCOMPARE(f.score(), 2);
        f.tick(); // the band now pops
        QCOMPARE(f.form->buttonSets().vaihe(3), 1);
        QVERIFY(f.dialogs.messages.isEmpty());
    }

    void missedTurnPopsNothing()
    {
        SetGame f("M_Rimpula");
        f.pop(4);
        f.tick(); // 4 was not pressed: the game ends before anything pops
        QCOMPARE(f.dialogs.messages, QStringList({"Pisteesi: 0"}));
        QCOMPARE(f.form->buttonSets().vaihe(4), 1);
    }
};

QTEST_MAIN(TestButtonSets)
#include "tst_buttonsets.moc"
