#include "highscorefile.h"
#include "highscorewriter.h"
#include "tablefiles.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Failures the disk only shows at the flush, and a kill at the moment the new file is moved into
// place, cannot be made to happen on demand; these stand-ins for the C library's calls can.
namespace {
std::atomic<int> syncFails{0}; // errno for fdatasync() to fail with, 0 for none
std::atomic<bool> dieAtRename{false};
} // namespace

extern "C" int fdatasync(int fd)
{
    if (const int error = syncFails.load()) {
        errno = error;
        return -1;
    }
    return int(::syscall(SYS_fdatasync, fd));
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    if (dieAtRename.load())
        ::_exit(9);
    return int(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

// A save written beside the file and moved into place only when all of it is on the disk: a
// failure at any step replaces nothing, and a killed save's leftovers go at the next save.
class TestCheckedSaveFile : public QObject, PlayFolder
{
    Q_OBJECT

private slots:
    void init() { makeFolder(); }
    void cleanup() { removeFolder(); }

    // A full disk: nothing is replaced, the player is told, and once there is room again the
    // save goes through, backup included.
    void fullDiskReplacesNothing_data()
    {
        QTest::addColumn<bool>("faulty");
        QTest::addColumn<qint64>("roomLeft");
        QTest::addColumn<SaveResult::Stage>("failedAt");
        QTest::newRow("plain save") << false << qint64(0) << SaveResult::Stage::Write;
        QTest::newRow("save that needs a backup first")
            << true << qint64(0) << SaveResult::Stage::Backup;
        QTest::newRow("room for the backup only")
            << true << qint64(4096) << SaveResult::Stage::Write;
    }

    void fullDiskReplacesNothing()
    {
        QFETCH(bool, faulty);
        QFETCH(qint64, roomLeft);
        QFETCH(SaveResult::Stage, failedAt);

        const QString disk = path(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(disk));
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP(qPrintable(QStringLiteral("this machine does not allow a tmpfs mount (%1); the "
                                            "full-disk case is not tested")
                                 .arg(QString::fromLocal8Bit(strerror(errno)))));
        struct Unmount
        {
            QByteArray at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(disk)};

        const QString table = disk + "/Parhaat.txt";
        // 19 lines: the faulty table whose backup once came out empty.
        const QByteArray old = faulty ? goodFile().chopped(6) : goodFile();
        write(table, old);
        HighScoreFile file(table);
        HighScoreTable loaded;
        QCOMPARE(file.load(loaded).problem.isEmpty(), !faulty);
        loaded.enter(0, QStringLiteral("Uusi"), 999);

        // To the brim, then give back what the case asks for.
        const QString filler = disk + "/filler";
        {
            QFile f(filler);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            while (f.write(block) == block.size()) {
            }
        }
        const qint64 full = QFileInfo(filler).size();
        QVERIFY(full > 0);
        if (roomLeft > 0)
            QVERIFY(QFile::resize(filler, full - full % 4096 - roomLeft));

        const SaveResult failed = file.save(loaded);
        QVERIFY(!failed.saved());
        QVERIFY2(failed.problem.contains(QStringLiteral("No space left on device")),
                 qPrintable(failed.problem));
        QCOMPARE(failed.failedAt, failedAt);
        QCOMPARE(failed.error, ENOSPC);
        QCOMPARE(failed.fileName, QStringLiteral("Parhaat.txt"));
        QVERIFY(failed.existedBefore);
        QCOMPARE(failed.written, QByteArray());
        QCOMPARE(failed.backup, roomLeft > 0 ? table + ".bak" : QString());
        QCOMPARE(contents(table), old);
        QStringList left =
            QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QStringList expected{QStringLiteral("Parhaat.txt"), QStringLiteral("filler")};
        if (roomLeft > 0)
            expected << QStringLiteral("Parhaat.txt.bak");
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
        if (roomLeft > 0)
            QCOMPARE(contents(table + ".bak"), old);

        QVERIFY(QFile::remove(filler));
        const SaveResult saved = file.save(loaded);
        QVERIFY(saved.saved());
        QCOMPARE(saved.problem, QString());
        QCOMPARE(saved.error, 0);
        QCOMPARE(saved.backup, faulty && roomLeft == 0 ? table + ".bak" : QString());
        QCOMPARE(contents(table), HighScoreWriter::toBytes(loaded));
        if (faulty)
            QCOMPARE(contents(table + ".bak"), old);
        else
            QVERIFY(!QFileInfo::exists(table + ".bak"));
    }

    // A disk that takes the bytes but fails to flush them has not stored them.
    void failedFlushReplacesNothing_data()
    {
        QTest::addColumn<bool>("faulty");
        QTest::addColumn<SaveResult::Stage>("failedAt");
        QTest::newRow("plain save") << false << SaveResult::Stage::Write;
        QTest::newRow("backup") << true << SaveResult::Stage::Backup;
    }

    void failedFlushReplacesNothing()
    {
        QFETCH(bool, faulty);
        QFETCH(SaveResult::Stage, failedAt);
        const QByteArray old = faulty ? goodFileWith(12, "x") : goodFile();
        write(path(), old);
        HighScoreFile file(path());
        HighScoreTable table;
        QCOMPARE(file.load(table).problem.isEmpty(), !faulty);
        table.enter(0, QStringLiteral("Uusi"), 999);

        syncFails = EIO;
        const SaveResult failed = file.save(table);
        syncFails = 0;
        QVERIFY2(failed.problem.contains(QStringLiteral("Input/output error")),
                 qPrintable(failed.problem));
        QCOMPARE(failed.failedAt, failedAt);
        QCOMPARE(failed.error, EIO);
        QCOMPARE(failed.fileName, QStringLiteral("Parhaat.txt"));
        QVERIFY(failed.existedBefore);
        QCOMPARE(contents(path()), old);
        QCOMPARE(entries(), QStringList{QStringLiteral("Parhaat.txt")});
    }

    // A save killed just before its file is moved into place leaves a complete temporary file.
    // Only such leftovers are removed, and only by a save that succeeds.
    void killedSaveLeftoversGoAtTheNextSave()
    {
        write(path(), goodFile());
        HighScoreTable table = tableOf(someNames, someScores);
        table.enter(0, QStringLiteral("Uusi"), 999);
        const pid_t child = ::fork();
        if (child == 0) {
            dieAtRename = true;
            HighScoreFile(path()).save(table);
            ::_exit(0); // not killed: the test below fails
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 9);
        QCOMPARE(contents(path()), goodFile());
        QStringList leftovers = entries().filter(
            QRegularExpression(QStringLiteral("^Parhaat\\.txt\\.kesken-[A-Za-z0-9]{6}$")));
        QCOMPARE(leftovers.size(), 1);
        QCOMPARE(contents(path(leftovers[0])), HighScoreWriter::toBytes(table));

        const QStringList others{QStringLiteral("Parhaat.txt.kesken-abcde"),
                                 QStringLiteral("Parhaat.txt.kesken-abcdefg"),
                                 QStringLiteral("Parhaat.txt.kesken-abc.ef"),
                                 QStringLiteral("Parhaat.txt.abcdef"),
                                 QStringLiteral("Parhaat.txt.bak"),
                                 QStringLiteral("Muu.txt.kesken-abcdef"),
                                 QStringLiteral("Parhaat.txt.kesken-Lukossa")};
        for (const QString &name : others)
            write(path(name), name.toUtf8());
        const QString folder = QStringLiteral("Parhaat.txt.kesken-Kansio");
        QVERIFY(QDir(m_dir->path()).mkdir(folder));
        // Another save that is still writing holds its file locked.
        const QString busy = QStringLiteral("Parhaat.txt.kesken-Kesken");
        write(path(busy), "busy");
        const int busyFd = ::open(QFile::encodeName(path(busy)).constData(), O_RDONLY);
        QVERIFY(busyFd >= 0);
        QCOMPARE(::flock(busyFd, LOCK_EX), 0);

        // A save that fails removes nothing.
        HighScoreFile file(path());
        syncFails = EIO;
        QVERIFY(!file.save(table).problem.isEmpty());
        syncFails = 0;
        QVERIFY(QFileInfo::exists(path(leftovers[0])));

        QCOMPARE(file.save(table).problem, QString());
        ::close(busyFd);
        QCOMPARE(contents(path()), HighScoreWriter::toBytes(table));
        QStringList expected = others;
        expected << QStringLiteral("Parhaat.txt") << folder << busy;
        expected.sort();
        QCOMPARE(entries(), expected);
    }
};

QTEST_GUILESS_MAIN(TestCheckedSaveFile)
#include "tst_checkedsavefile.moc"
