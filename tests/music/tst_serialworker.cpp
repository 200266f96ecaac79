#include "serialworker.h"

#include <QtTest>

#include <atomic>
#include <thread>

// The worker sleeps until it is nudged: the check runs after a nudge from any
// thread, not on its own, and a nudger may outlive the worker.
class TestSerialWorker : public QObject
{
    Q_OBJECT
private slots:
    void aNudgeRunsTheCheck();
    void nudgesAreForgottenWhileNotChecking();
    void theSafetyCheckRunsWithoutNudges();
    void aNudgerOutlivesTheWorker();
};

namespace {
constexpr int never = 3600 * 1000;
}

void TestSerialWorker::aNudgeRunsTheCheck()
{
    std::atomic<int> checks{0};
    SerialWorker worker([&checks] { ++checks; });
    worker.post([&worker] { worker.setChecking(true, never); });
    worker.waitForIdle();
    const std::function<void()> nudge = worker.nudger();
    for (int n = 1; n <= 3; ++n) {
        const int before = checks;
        std::thread([&nudge] { nudge(); }).join();
        QTRY_VERIFY_WITH_TIMEOUT(checks > before, 30000);
    }
    // A job and a check never overlap, and jobs still run in turn.
    int order = 0;
    worker.post([&order] { order = 1; });
    worker.post([&order] { order = order == 1 ? 2 : -1; });
    worker.waitForIdle();
    QCOMPARE(order, 2);
}

void TestSerialWorker::nudgesAreForgottenWhileNotChecking()
{
    std::atomic<int> checks{0};
    SerialWorker worker([&checks] { ++checks; });
    const std::function<void()> nudge = worker.nudger();
    nudge();
    worker.post([] {});
    worker.waitForIdle();
    QTest::qWait(100);
    QCOMPARE(checks.load(), 0);
    // Off again after checking: a later nudge runs nothing.
    worker.post([&worker] { worker.setChecking(true, never); });
    nudge();
    QTRY_VERIFY_WITH_TIMEOUT(checks >= 1, 30000);
    worker.post([&worker] { worker.setChecking(false, never); });
    worker.waitForIdle();
    const int before = checks;
    nudge();
    QTest::qWait(100);
    QCOMPARE(checks.load(), before);
}

void TestSerialWorker::theSafetyCheckRunsWithoutNudges()
{
    // What covers a wake-up that slipped past the sleeping worker.
    std::atomic<int> checks{0};
    SerialWorker worker([&checks] { ++checks; });
    worker.post([&worker] { worker.setChecking(true, 20); });
    QTRY_VERIFY_WITH_TIMEOUT(checks >= 3, 30000);
}

void TestSerialWorker::aNudgerOutlivesTheWorker()
{
    std::function<void()> nudge;
    {
        SerialWorker worker([] {});
        worker.post([&worker] { worker.setChecking(true, never); });
        nudge = worker.nudger();
    }
    nudge(); // an audio thread that ends after the player: harmless
}

QTEST_GUILESS_MAIN(TestSerialWorker)
#include "tst_serialworker.moc"
