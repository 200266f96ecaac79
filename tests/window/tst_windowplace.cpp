/*
 * Checks WindowPlace::nearest, which decides where the 454 x 276 window at (150, 130) goes, given
 * the screens' areas. A window lying wholly inside some area, or with no areas known, keeps its
 * place. Otherwise it moves the shortest way into an area that can hold it, keeping whichever
 * coordinate already fits. An area smaller than the window puts the window's top-left at the
 * area's top-left.
 */
#include "windowplace.h"

#include <QTest>

// Where the window goes on the screens there are.
class TestWindowPlace : public QObject
{
    Q_OBJECT
private slots:
    void nearest_data()
    {
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<QPoint>("place");
        const QRect screen(0, 0, 800, 600);
        QTest::newRow("wholly on the screen: kept") << QList<QRect>{screen} << QPoint(150, 130);
        QTest::newRow("no screens known: kept") << QList<QRect>{} << QPoint(150, 130);
        // Moved so its right and bottom edges meet the screen's: 500 - 454 = 46 and 320 - 276 =
        // 44.
        QTest::newRow("a screen 500 x 320: into its corner")
            << QList<QRect>{{0, 0, 500, 320}} << QPoint(46, 44);
        // Only y changes, down to the area's top at 140, since x already fits.
        QTest::newRow("a panel along the top: just below it")
            << QList<QRect>{{0, 140, 800, 460}} << QPoint(150, 140);
        QTest::newRow("exactly the window's room")
            << QList<QRect>{{150, 130, 454, 276}} << QPoint(150, 130);
        QTest::newRow("on the second screen only: kept")
            << QList<QRect>{{-1024, 0, 1024, 768}, {0, 0, 800, 600}} << QPoint(150, 130);
        // The short screen cannot hold 276 rows, so the window shifts right to x 800 on the tall
        // one and keeps y 130.
        QTest::newRow("between a short screen and a tall one: onto the tall one")
            << QList<QRect>{{0, 0, 800, 100}, {800, 0, 800, 700}} << QPoint(800, 130);
        QTest::newRow("off both: onto the nearer")
            << QList<QRect>{{0, 500, 700, 500}, {2000, 0, 800, 600}} << QPoint(150, 500);
        QTest::newRow("above and left of the screen")
            << QList<QRect>{{300, 200, 1024, 768}} << QPoint(300, 200);
        QTest::newRow("a screen too small for the whole window: its top-left there")
            << QList<QRect>{{0, 0, 400, 240}} << QPoint(0, 0);
        // The 300 x 200 screen is nearer but too small, so the one that can hold the window wins:
        // x stays 150 and y moves to its top at 1000.
        QTest::newRow("one screen holds it, a nearer one does not")
            << QList<QRect>{{0, 0, 300, 200}, {0, 1000, 800, 600}} << QPoint(150, 1000);
    }
    void nearest()
    {
        QFETCH(QList<QRect>, areas);
        QFETCH(QPoint, place);
        QCOMPARE(WindowPlace::nearest(QRect(150, 130, 454, 276), areas), place);
    }
};

QTEST_GUILESS_MAIN(TestWindowPlace)
#include "tst_windowplace.moc"
