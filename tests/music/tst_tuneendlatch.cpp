#include "tuneendlatch.h"

#include <QtTest>

class TestTuneEndLatch : public QObject
{
    Q_OBJECT
private slots:
    void firesOncePerPass();
    void staysQuietUntilRewound();
};

void TestTuneEndLatch::firesOncePerPass()
{
    TuneEndLatch latch(1000);
    latch.observe(0);
    latch.observe(999);
    QVERIFY(!latch.takeEnd());
    latch.observe(1000);
    QVERIFY(latch.takeEnd());
    QVERIFY(!latch.takeEnd());

    latch.observe(0);
    latch.observe(1003); // the player steps in blocks, past the last tick
    QVERIFY(latch.takeEnd());
}

void TestTuneEndLatch::staysQuietUntilRewound()
{
    TuneEndLatch latch(1000);
    latch.observe(1000);
    // The player runs on past the end while the rewind is on its way.
    latch.observe(1100);
    latch.observe(2000);
    QVERIFY(latch.takeEnd());
    latch.observe(2100);
    QVERIFY(!latch.takeEnd());
    latch.observe(5);
    latch.observe(1000);
    QVERIFY(latch.takeEnd());
}

QTEST_APPLESS_MAIN(TestTuneEndLatch)
#include "tst_tuneendlatch.moc"
