/*
 * Checks that saving over a table whose load reported a problem first copies the faulty bytes
 * beside it, to Parhaat.txt.bak or, when that name is taken by a file, folder or link, to the
 * lowest free Parhaat.txt.bak.N. Each test gets a fresh folder from PlayFolder and drives one
 * HighScoreFile through load and then save, reading the problem, backup and written fields of
 * SaveResult. At most one copy is made per faulty load, and none when the backup with the newest
 * modification time already holds the same bytes. A good or missing file gets no copy at all.
 */
#include "highscorefile.h"
#include "highscorewriter.h"
#include "tablefiles.h"

#include <QDateTime>
#include <QFileInfo>

#include <tuple>
#include <utility>

// Keeping a faulty table before a save replaces it, never replacing an older backup and never
// piling up copies of one file.
class TestHighScoreBackup : public QObject, PlayFolder
{
    Q_OBJECT

private slots:
    // Each test function starts in its own empty folder, so entries() lists only what the test and
    // the code under test made.
    void init() { makeFolder(); }
    void cleanup() { removeFolder(); }

    void faultyFileIsKeptAsBak()
    {
        const QByteArray faulty = goodFileWith(14, "kolmesataa");
        write(path(), faulty);
        HighScoreFile file(path());
        HighScoreTable table;
        // Loading only reads: the folder still holds just the table file and no copy yet.
        QVERIFY(!file.load(table).problem.isEmpty());
        QCOMPARE(entries(), QStringList{QStringLiteral("Parhaat.txt")});

        // Changes the table so that the bytes saved differ from the faulty ones.
        table.enter(0, QStringLiteral("Uusi"), 999);
        const SaveResult first = file.save(table);
        QCOMPARE(first.problem, QString());
        // The first save after the faulty load names the copy it made, which must hold the faulty
        // bytes exactly, while the table file gets the writer's bytes and written reports those
        // same bytes.
        QCOMPARE(first.backup, path() + ".bak");
        QCOMPARE(contents(path() + ".bak"), faulty);
        QCOMPARE(contents(path()), HighScoreWriter::toBytes(table));
        QCOMPARE(first.written, contents(path()));

        // Once per load: a second save must not put the new file in place of the kept one.
        table.enter(0, QStringLiteral("Toinen"), 1000);
        const SaveResult second = file.save(table);
        QCOMPARE(second.problem, QString());
        // An empty backup field means this save made no copy, and the one already kept is left
        // holding the faulty bytes.
        QCOMPARE(second.backup, QString());
        QCOMPARE(contents(path() + ".bak"), faulty);
        QCOMPARE(contents(path()), HighScoreWriter::toBytes(table));
        QCOMPARE(second.written, contents(path()));
        // Exactly two entries, so neither save left any other file in the folder.
        QCOMPARE(entries(),
                 (QStringList{QStringLiteral("Parhaat.txt"), QStringLiteral("Parhaat.txt.bak")}));
    }

    // An older backup may be the only good copy there is: a new one goes beside it.
    void backupsNeverReplaceOlderOnes_data()
    {
        // taken lists the names in use before the load: a trailing / marks a folder, a trailing @
        // a link to a missing target, and anything else a file with known bytes.
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("used");
        QTest::newRow("an older backup") << QStringList{"Parhaat.txt.bak"} << "Parhaat.txt.bak.1";
        QTest::newRow("two older backups")
            << QStringList{"Parhaat.txt.bak", "Parhaat.txt.bak.1"} << "Parhaat.txt.bak.2";
        // With .bak and .bak.2 taken, the lowest free number, 1, is used rather than one past the
        // highest.
        QTest::newRow("a gap is filled")
            << QStringList{"Parhaat.txt.bak", "Parhaat.txt.bak.2"} << "Parhaat.txt.bak.1";
        // A folder or a dangling link still holds the name, so the copy must go elsewhere rather
        // than into it or through it.
        QTest::newRow("a folder in the way")
            << QStringList{"Parhaat.txt.bak/"} << "Parhaat.txt.bak.1";
        QTest::newRow("a dangling link in the way")
            << QStringList{"Parhaat.txt.bak@"} << "Parhaat.txt.bak.1";
    }

    void backupsNeverReplaceOlderOnes()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, used);
        // std::as_const keeps the range-for from detaching the implicitly shared QStringList.
        for (const QString &name : std::as_const(taken)) {
            // Creates the folder with a subfolder inside, so the check after the save can see that
            // the folder and its content were left alone.
            if (name.endsWith(u'/'))
                QVERIFY(QDir(m_dir->path()).mkpath(name + "inside"));
            else if (name.endsWith(u'@'))
                QVERIFY(QFile::link(path("nowhere"), path(name.chopped(1))));
            else
                write(path(name), "older backup " + name.toUtf8());
        }
        // Only two lines, so the load stops short of the 20 lines a table needs and reports that.
        const QByteArray faulty = "Matti\r\nMaija\r\n";
        write(path(), faulty);
        HighScoreFile file(path());
        HighScoreTable table;
        QCOMPARE(file.load(table).problem, QStringLiteral("only 2 of 20 lines"));
        const SaveResult first = file.save(table);
        QCOMPARE(first.problem, QString());
        QCOMPARE(first.backup, path(used));
        QCOMPARE(contents(path(used)), faulty);
        // Every name that was taken must be as it was: the same bytes, the same folder, the same
        // link target.
        for (const QString &name : std::as_const(taken)) {
            if (name.endsWith(u'/'))
                QVERIFY(QFileInfo(path(name + "inside")).isDir());
            else if (name.endsWith(u'@'))
                QCOMPARE(QFileInfo(path(name.chopped(1))).symLinkTarget(), path("nowhere"));
            else
                QCOMPARE(contents(path(name)), "older backup " + name.toUtf8());
        }

        // The next faulty load gets the next free name.
        const QByteArray faultyAgain = "vain yksi rivi\r\n";
        // The same HighScoreFile loads again, and this new faulty load allows one more copy.
        write(path(), faultyAgain);
        QCOMPARE(file.load(table).problem, QStringLiteral("only 1 of 20 lines"));
        const SaveResult second = file.save(table);
        QCOMPARE(second.problem, QString());
        // Only the prefix is checked, since the next number depends on which names each row had
        // already taken.
        QVERIFY(second.backup.startsWith(path("Parhaat.txt.bak.")));
        QVERIFY(second.backup != path(used));
        QCOMPARE(contents(second.backup), faultyAgain);
        QCOMPARE(contents(path(used)), faulty);
    }

    // Saves that keep failing must not pile up copies of one faulty file: a file that holds just
    // what the backup made last holds is not copied again. The numbers do not tell which that
    // is, since a freed name is filled again.
    void backupLikeTheNewestIsNotMadeAgain_data()
    {
        // older and newer are the contents of two existing backups, and made says whether a third
        // copy is expected.
        QTest::addColumn<QByteArray>("older");
        QTest::addColumn<QByteArray>("newer");
        // newerHasLowerNumber puts the newer file in .bak and the older in .bak.1, as when a freed
        // name is used again.
        QTest::addColumn<bool>("newerHasLowerNumber");
        QTest::addColumn<bool>("made");
        const QByteArray faulty = "Matti\r\nMaija\r\n";
        // made is false only where the newest backup's bytes equal the faulty file exactly.
        QTest::newRow("the newest holds the same")
            << QByteArray("other") << faulty << false << false;
        QTest::newRow("the newest, in a freed name, holds the same")
            << QByteArray("other") << faulty << true << false;
        QTest::newRow("only an older one holds the same")
            << faulty << QByteArray("other") << false << true;
        // One changed byte, or one extra byte, is enough for a new copy, so the whole content is
        // compared.
        QTest::newRow("the newest differs in one byte")
            << QByteArray("other") << QByteArray("Matti\r\nMaijA\r\n") << false << true;
        QTest::newRow("the newest holds more")
            << QByteArray("other") << faulty + " " << false << true;
    }

    void backupLikeTheNewestIsNotMadeAgain()
    {
        QFETCH(QByteArray, older);
        QFETCH(QByteArray, newer);
        QFETCH(bool, newerHasLowerNumber);
        QFETCH(bool, made);
        const QString olderName = newerHasLowerNumber ? "Parhaat.txt.bak.1" : "Parhaat.txt.bak";
        const QString newerName = newerHasLowerNumber ? "Parhaat.txt.bak" : "Parhaat.txt.bak.1";
        // The older file is set to 120 seconds ago and the newer to 60, so modification time, not
        // the number in the name, shows which is newest.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const auto &[name, bytes, age] :
             {std::tuple(olderName, older, 120), std::tuple(newerName, newer, 60)}) {
            write(path(name), bytes);
            QFile f(path(name));
            // setFileTime works on an open file, so the file is opened again after it is written.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
        }
        write(path(), "Matti\r\nMaija\r\n");

        HighScoreFile file(path());
        HighScoreTable table;
        QCOMPARE(file.load(table).problem, QStringLiteral("only 2 of 20 lines"));
        const SaveResult saved = file.save(table);
        QCOMPARE(saved.problem, QString());
        // Both .bak and .bak.1 are taken, so a new copy can only be .bak.2.
        QCOMPARE(saved.backup, made ? path("Parhaat.txt.bak.2") : QString());
        QCOMPARE(QFileInfo::exists(path("Parhaat.txt.bak.2")), made);
        if (made)
            QCOMPARE(contents(path("Parhaat.txt.bak.2")), "Matti\r\nMaija\r\n");
        QCOMPARE(contents(path(olderName)), older);
        QCOMPARE(contents(path(newerName)), newer);
        // The save itself goes through whether or not a copy was made.
        QCOMPARE(contents(path()), HighScoreWriter::toBytes(table));
    }

    void noBakForAGoodOrMissingFile_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("good") << true;
        QTest::newRow("missing") << false;
    }

    void noBakForAGoodOrMissingFile()
    {
        QFETCH(bool, exists);
        // A good file with LF endings loads with no problem, so it must not be copied.
        if (exists)
            write(path(), goodFile("\n"));
        HighScoreFile file(path());
        HighScoreTable table;
        QCOMPARE(file.load(table).problem, QString());
        // Changes the table so the save actually writes something over the old file.
        table.enter(3, QStringLiteral("Uusi"), 170);
        QCOMPARE(file.save(table).problem, QString());
        // Only the table file exists afterwards, so neither the good case nor the missing case
        // made a copy.
        QCOMPARE(entries(), QStringList{QStringLiteral("Parhaat.txt")});
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, and the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestHighScoreBackup)
#include "tst_highscorebackup.moc"
