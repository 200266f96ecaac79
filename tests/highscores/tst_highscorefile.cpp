/*
 * Checks HighScoreFile against the paths it may be given: no file yet, a bare file name, a
 * directory where the file should be, and a regular file where a parent directory should be. Each
 * test gets a fresh folder from PlayFolder. A load fills the table and reports whether something
 * exists at the path and any problem. A save returns a SaveResult whose problem text is empty on
 * success. On a failed save the result also gives the stage, the errno value, the bare file name
 * and whether a file existed before, and the tests check that nothing in the folder was changed.
 */
#include "highscorefile.h"
#include "tablefiles.h"

#include <QFileInfo>

#include <cerrno>

// The table's file at one path: loading what is there (or is not), and what a save tells of how
// it went.
class TestHighScoreFile : public QObject, PlayFolder
{
    Q_OBJECT

private slots:
    void init() { makeFolder(); }
    void cleanup() { removeFolder(); }

    void missingFile()
    {
        // The table starts full, so the test can see that loading a missing file clears it instead
        // of leaving it as it was.
        HighScoreTable table = tableOf(someNames, someScores);
        HighScoreFile file(path());
        const HighScoreFile::LoadResult result = file.load(table);
        QVERIFY(!result.exists);
        QCOMPARE(result.problem, QString());
        QCOMPARE(table, HighScoreTable());
        // Loading a missing file creates nothing.
        QVERIFY(entries().isEmpty());

        // With no earlier file, the save writes the table and makes no backup.
        QCOMPARE(file.save(tableOf(someNames, someScores)).problem, QString());
        QCOMPARE(contents(path()), goodFile());
        QCOMPARE(entries(), QStringList{QStringLiteral("Parhaat.txt")});
    }

    void bareNameUsesTheWorkingDirectory()
    {
        // The old working directory is kept and put back before the outcome is checked, so a
        // failing check cannot leave later tests in the wrong directory.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        // A bare name with no folder part is resolved against the working directory, which was
        // just set to the test folder.
        HighScoreFile file(QStringLiteral("Parhaat.txt"));
        HighScoreTable table;
        const bool existed = file.load(table).exists;
        const QString reason = file.save(tableOf(someNames, someScores)).problem;
        QVERIFY(QDir::setCurrent(before));
        QVERIFY(!existed);
        QCOMPARE(reason, QString());
        QCOMPARE(contents(path()), goodFile());
    }

    void saveFailsWhenThePathIsADirectory_data()
    {
        QTest::addColumn<bool>("loadFirst");
        QTest::newRow("without a load") << false;
        QTest::newRow("after a load") << true;
    }

    void saveFailsWhenThePathIsADirectory()
    {
        QFETCH(bool, loadFirst);
        // A non-empty directory sits where the file should be, so the test can see that the save
        // does not remove it.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Parhaat.txt/inside")));
        HighScoreFile file(path());
        if (loadFirst) {
            HighScoreTable table;
            const HighScoreFile::LoadResult result = file.load(table);
            QVERIFY(result.exists);
            // The load sees something at the path, so exists is true, but it reports why it could
            // not read it.
            QCOMPARE(result.problem, QStringLiteral("it is a directory"));
        }
        const QString reason = file.save(tableOf(someNames, someScores)).problem;
        QVERIFY(!reason.isEmpty());
        // The failure message must contain the full path, and QVERIFY2 prints the message if this
        // check fails.
        QVERIFY2(reason.contains(path()), qPrintable(reason));
        QVERIFY(QFileInfo(path() + "/inside").isDir());
        // No backup of the directory is made.
        QCOMPARE(entries(), QStringList{QStringLiteral("Parhaat.txt")});
    }

    void saveFailsUnderARegularFile()
    {
        // A regular file named notadir stands where the table's parent directory would be.
        write(path(QStringLiteral("notadir")), "just a file");
        HighScoreFile file(path(QStringLiteral("notadir/Parhaat.txt")));
        HighScoreTable table;
        const HighScoreFile::LoadResult result = file.load(table);
        // A path under a regular file counts as missing for load, with no problem reported.
        QVERIFY(!result.exists);
        QCOMPARE(result.problem, QString());
        const QString reason = file.save(tableOf(someNames, someScores)).problem;
        QVERIFY2(!reason.isEmpty(), "saved under a regular file");
        // The file in the way is neither changed nor replaced by a directory.
        QCOMPARE(contents(path(QStringLiteral("notadir"))), QByteArray("just a file"));
        QCOMPARE(entries(), QStringList{QStringLiteral("notadir")});
    }

    // A failure names its cause, and only where there was a file was one left as it was.
    void failuresNameTheCause()
    {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Parhaat.txt")));
        HighScoreFile file(path());
        const SaveResult failed = file.save(tableOf(someNames, someScores));
        QVERIFY(!failed.problem.isEmpty());
        // Opening a directory for writing fails at the write stage with the POSIX error EISDIR.
        QCOMPARE(failed.failedAt, SaveResult::Stage::Write);
        QCOMPARE(failed.error, EISDIR);
        // fileName holds only the last part of the path, not the full path.
        QCOMPARE(failed.fileName, QStringLiteral("Parhaat.txt"));
        QVERIFY(!failed.existedBefore);
        // The directory is removed so the second case starts from an empty folder.
        QVERIFY(QDir(path()).removeRecursively());
        write(path(QStringLiteral("notadir")), "x");
        HighScoreFile nowhere(path(QStringLiteral("notadir/Parhaat.txt")));
        const SaveResult failedNowhere = nowhere.save(tableOf(someNames, someScores));
        QVERIFY(!failedNowhere.problem.isEmpty());
        QCOMPARE(failedNowhere.failedAt, SaveResult::Stage::Write);
        // ENOTDIR comes from a part of the path being a regular file instead of a directory.
        QCOMPARE(failedNowhere.error, ENOTDIR);
        QCOMPARE(failedNowhere.fileName, QStringLiteral("Parhaat.txt"));
        QVERIFY(!failedNowhere.existedBefore);
    }
};

QTEST_GUILESS_MAIN(TestHighScoreFile)
#include "tst_highscorefile.moc"
