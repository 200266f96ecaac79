#include "highscorefile.h"
#include "highscoresync.h"
#include "highscorewriter.h"
#include "tablecontents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

struct Entry
{
    QString name;
    int score;
};
using Entries = QList<Entry>;

HighScoreTable tableOf(const Entries &entries)
{
    HighScoreTable table;
    for (int i = 0; i < entries.size(); ++i)
        table.set(i, entries[i].name, entries[i].score);
    return table;
}

Entries entriesOf(const HighScoreTable &table)
{
    Entries entries;
    for (int i = 0; i < HighScoreTable::Size; ++i)
        entries.append({table.name(i), table.score(i)});
    return entries;
}

Entries tenOf(const QString &stem, int top, int step)
{
    Entries entries;
    for (int i = 0; i < HighScoreTable::Size; ++i)
        entries.append({stem + QString::number(i + 1), top - i * step});
    return entries;
}

QString describe(const Entries &entries)
{
    QStringList parts;
    for (const Entry &e : entries)
        parts << e.name + QLatin1Char('=') + QString::number(e.score);
    return parts.join(QStringLiteral(", "));
}

// What saving through the sync does, as the game does it.
struct Game
{
    HighScoreFile file;
    HighScoreSync sync;
    HighScoreTable table;

    explicit Game(const QString &path) : file(path)
    {
        file.load(table);
        sync.loaded(table);
    }
    void enter(const QString &name, int score)
    {
        const int place = table.placeFor(score);
        table.enter(place, name, score);
        if (place >= 0)
            sync.entered(table.name(place), score);
    }
    QString save()
    {
        sync.refresh(file, table);
        const SaveResult result = file.save(table);
        sync.afterSave(result);
        return result.problem;
    }
};

bool writeTable(const QString &path, const HighScoreTable &table)
{
    QFile file(path);
    const QByteArray bytes = HighScoreWriter::toBytes(table);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

HighScoreTable readTable(const QString &path)
{
    HighScoreTable table;
    HighScoreFile(path).load(table);
    return table;
}

} // namespace

Q_DECLARE_METATYPE(Entries)

class TestHighScoreSync : public QObject
{
    Q_OBJECT

    // Every test starts from a play folder whose file holds the table `start()`.
    std::optional<QTemporaryDir> m_dir;
    QString m_path;

    static Entries start() { return tenOf("Vanha", 100, 10); } // 100, 90, ..., 10
    // A folder where the file must go makes a save fail, even as root.
    void blockSaving()
    {
        QVERIFY(QFile::remove(m_path));
        QVERIFY(QDir(m_dir->path()).mkdir("Parhaat.txt"));
    }
    void unblockSaving() { QVERIFY(QDir(m_dir->path()).rmdir("Parhaat.txt")); }

private slots:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath("Parhaat.txt");
        QVERIFY(writeTable(m_path, tableOf(start())));
    }
    void cleanup() { m_dir.reset(); }

    // The file at start-up holds `start()`; this run enters `results`; meanwhile the file comes
    // to hold `onDisk`. The save must hold `saved`.
    void saveOntoAChangedFile_data()
    {
        QTest::addColumn<Entries>("onDisk"); // empty: left as it was
        QTest::addColumn<Entries>("results");
        QTest::addColumn<Entries>("saved");

        const Entries start = TestHighScoreSync::start();
        Entries newer = start;
        newer.insert(0, {"Toinen", 500}); // another copy of the game saved its result
        newer.removeLast();
        Entries withUs = newer;
        withUs.insert(4, {"Me", 75});
        withUs.removeLast();
        Entries unchanged = start;
        unchanged.insert(3, {"Me", 75});
        unchanged.removeLast();
        QTest::newRow("unchanged file: the table in memory")
            << Entries{} << Entries{{"Me", 75}} << unchanged;
        QTest::newRow("another game saved first") << newer << Entries{{"Me", 75}} << withUs;

        // A restore from an old backup: the results enter it as they would have then.
        const Entries backup = tenOf("Varmuus", 50, 5); // 50, 45, ..., 5
        Entries restored = backup;
        restored.insert(0, {"Me", 75});
        restored.insert(6, {"Myös", 30}); // a tie goes below the older equal score
        restored.resize(HighScoreTable::Size);
        QTest::newRow("restored from a backup")
            << backup << Entries{{"Me", 75}, {"Myös", 30}} << restored;

        // Hand-edited to scores this run's results do not beat: none enters, the edit stays.
        const Entries high = tenOf("Mestari", 10000, 100);
        QTest::newRow("edited beyond reach") << high << Entries{{"Me", 75}} << high;

        // Edited without changing the length, so only the content tells.
        Entries edited = start;
        edited[9].score = 11;
        Entries editedWithUs = edited;
        editedWithUs.insert(3, {"Me", 75});
        editedWithUs.removeLast();
        QTest::newRow("same size, one digit") << edited << Entries{{"Me", 75}} << editedWithUs;

        QTest::newRow("no result of ours: the file's table") << newer << Entries{} << newer;
    }
    void saveOntoAChangedFile()
    {
        QFETCH(Entries, onDisk);
        QFETCH(Entries, results);
        QFETCH(Entries, saved);
        Game game(m_path);
        for (const Entry &result : results)
            game.enter(result.name, result.score);
        if (!onDisk.isEmpty())
            QVERIFY(writeTable(m_path, tableOf(onDisk)));
        QCOMPARE(game.save(), QString());
        const Entries got = entriesOf(readTable(m_path));
        QCOMPARE(describe(got), describe(saved));
        // What the game shows now is what the file holds.
        QCOMPARE(describe(entriesOf(game.table)), describe(saved));
    }

    // Results already saved are the file's; a later change (a restore) is respected, and only
    // results entered since go into it.
    void onlyUnsavedResultsEnterAgain()
    {
        Game game(m_path);
        game.enter("Eka", 200);
        QCOMPARE(game.save(), QString());
        const Entries backup = tenOf("Varmuus", 50, 5);
        QVERIFY(writeTable(m_path, tableOf(backup)));
        game.enter("Toka", 42);
        QCOMPARE(game.save(), QString());
        Entries expected = backup;
        expected.insert(2, {"Toka", 42});
        expected.removeLast();
        QCOMPARE(describe(entriesOf(readTable(m_path))), describe(expected));
    }

    // A failed save keeps the results for the next one, which enters them into the file as it
    // then stands.
    void failedSaveTriesAgain()
    {
        Game game(m_path);
        game.enter("Eka", 95);
        blockSaving();
        QVERIFY(!game.save().isEmpty());
        unblockSaving();
        const Entries other = tenOf("Muu", 1000, 100);
        QVERIFY(writeTable(m_path, tableOf(other)));
        QCOMPARE(game.save(), QString());
        QCOMPARE(describe(entriesOf(readTable(m_path))), describe(other));
        // That save made the result the file's: a restore now must not get it again.
        const Entries restored = tenOf("Varmuus", 50, 5);
        QVERIFY(writeTable(m_path, tableOf(restored)));
        QCOMPARE(game.save(), QString());
        QCOMPARE(describe(entriesOf(readTable(m_path))), describe(restored));

        // And when the file ends up as it was loaded, the table in memory goes in whole.
        QVERIFY(writeTable(m_path, tableOf(start())));
        Game again(m_path);
        again.enter("Eka", 95);
        blockSaving();
        QVERIFY(!again.save().isEmpty());
        unblockSaving();
        QVERIFY(writeTable(m_path, tableOf(start())));
        QCOMPARE(again.save(), QString());
        QCOMPARE(readTable(m_path).name(1), QString("Eka"));
    }

    // A file that is gone since it was loaded leaves nothing to enter into: the table in memory
    // is written, so nothing loaded is lost.
    void removedFileGetsTheTableInMemory()
    {
        Game game(m_path);
        game.enter("Eka", 95);
        QVERIFY(QFile::remove(m_path));
        QCOMPARE(game.save(), QString());
        QCOMPARE(readTable(m_path), game.table);
        QCOMPARE(readTable(m_path).name(0), QString("Vanha1"));
        QCOMPARE(readTable(m_path).name(1), QString("Eka"));
    }

    // A changed file is taken in once: read again unchanged, it is no change, and a fault in it
    // is told once; this run's result stays entered in it each time.
    void changedFileIsTakenInOnce()
    {
        Game game(m_path);
        game.enter("Eka", 95);
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write("Uusi\r\n 7 \r\n") > 0); // a short, faulty table
        file.close();
        const HighScoreSync::Refresh first = game.sync.refresh(game.file, game.table);
        QVERIFY(first.changed);
        QVERIFY(!first.problem.isEmpty());
        QCOMPARE(game.table.name(0), QString("Eka"));
        const HighScoreSync::Refresh again = game.sync.refresh(game.file, game.table);
        QVERIFY(!again.changed);
        QCOMPARE(game.table.name(0), QString("Eka"));
        QCOMPARE(game.table.score(0), 95);
        QCOMPARE(game.table.name(1), QString("Uusi"));
    }

    // The file read again before a save decides afresh whether it must be kept first: a table
    // damaged meanwhile is kept, one mended meanwhile is not. A file that cannot be read again
    // leaves the decision as the load made it.
    void backupFollowsTheFileAsReadAgain_data()
    {
        QTest::addColumn<QByteArray>("atLoad");
        QTest::addColumn<QByteArray>("beforeSave"); // "/": a folder in the file's place
        QTest::addColumn<SaveResult::Stage>("failedAt");
        QTest::addColumn<bool>("kept");
        const QByteArray good = HighScoreWriter::toBytes(tableOf(start()));
        const QByteArray faulty = "Uusi\r\n 7 \r\n";
        QTest::newRow("damaged meanwhile") << good << faulty << SaveResult::Stage::None << true;
        QTest::newRow("mended meanwhile") << faulty << good << SaveResult::Stage::None << false;
        QTest::newRow("faulty all along") << faulty << faulty << SaveResult::Stage::None << true;
        QTest::newRow("faulty, then a folder")
            << faulty << QByteArray("/") << SaveResult::Stage::Backup << false;
        QTest::newRow("good, then a folder")
            << good << QByteArray("/") << SaveResult::Stage::Write << false;
    }
    void backupFollowsTheFileAsReadAgain()
    {
        QFETCH(QByteArray, atLoad);
        QFETCH(QByteArray, beforeSave);
        QFETCH(SaveResult::Stage, failedAt);
        QFETCH(bool, kept);
        const auto put = [this](const QByteArray &bytes) {
            QFile file(m_path);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(bytes) == bytes.size();
        };
        QVERIFY(put(atLoad));
        Game game(m_path);
        game.enter("Eka", 95);
        if (beforeSave == "/")
            blockSaving();
        else
            QVERIFY(put(beforeSave));
        game.sync.refresh(game.file, game.table);
        const SaveResult result = game.file.save(game.table);
        QCOMPARE(result.failedAt, failedAt);
        QCOMPARE(result.backup, kept ? m_path + ".bak" : QString());
        QFile backup(m_path + ".bak");
        QCOMPARE(backup.exists(), kept);
        if (kept) {
            QVERIFY(backup.open(QIODevice::ReadOnly));
            QCOMPARE(backup.readAll(), beforeSave);
        }
    }

    // Our own save never looks like someone else's change, even for a name the file cannot keep
    // exactly (its outer blanks are dropped on reading).
    void ownSaveIsNoChange()
    {
        Game game(m_path);
        game.enter(" Väli ", 95);
        QCOMPARE(game.save(), QString());
        HighScoreTable copy = game.table;
        QCOMPARE(game.sync.refresh(game.file, copy).changed, false);
    }
};

QTEST_MAIN(TestHighScoreSync)
#include "tst_highscoresync.moc"
