/*
 * Saves tables through HighScoreFile or HighScoreWriter, then reads them back through
 * HighScoreFile or HighScoreReader, checking both the exact bytes and which names survive the
 * trip. The PlayFolder base gives each test a fresh folder, made in init and removed in cleanup,
 * so no test sees another's file. The last test holds the shipped table to the same format the
 * writer produces.
 */
#include "highscorefile.h"
#include "highscorereader.h"
#include "highscorewriter.h"
#include "tablefiles.h"

#include <QBuffer>

#include <climits>

// Writing the table's file: its format, and names that must read back as they were entered.
class TestHighScoreWriter : public QObject, PlayFolder
{
    Q_OBJECT

private slots:
    void init() { makeFolder(); }
    void cleanup() { removeFolder(); }

    void roundTripKeepsCommasQuotesAndEmptyNames()
    {
        const QStringList names{QStringLiteral("Kivi, Kalle"),
                                QStringLiteral("\"Sisu\""),
                                QString(),
                                QStringLiteral("  Tila  "),
                                QStringLiteral("a,\"b\",c"),
                                QStringLiteral("Äänekoski-"),
                                QStringLiteral("\U0001F600 ja \u2603"),
                                QStringLiteral("\tTab"),
                                QString(),
                                QStringLiteral("Loppu")};
        const QList<int> scores{900, 800, 700, 600, 500, 400, 300, 0, -5, INT_MIN};
        HighScoreFile file(path());
        QCOMPARE(file.save(tableOf(names, scores)).problem, QString());

        // The ten names come first, then the ten scores, each on its own CRLF line. Names are
        // written raw: commas and quotes are not escaped, and an empty name is an empty line.
        const QByteArray expected = "Kivi, Kalle\r\n"
                                    "\"Sisu\"\r\n"
                                    "\r\n"
                                    "  Tila  \r\n"
                                    "a,\"b\",c\r\n"
                                    "\xC3\x84\xC3\xA4nekoski-\r\n"
                                    "\xF0\x9F\x98\x80 ja \xE2\x98\x83\r\n"
                                    "\tTab\r\n"
                                    "\r\n"
                                    "Loppu\r\n"
                                    " 900 \r\n 800 \r\n 700 \r\n 600 \r\n 500 \r\n"
                                    " 400 \r\n 300 \r\n 0 \r\n -5 \r\n -2147483648 \r\n";
        QCOMPARE(contents(path()), expected);

        HighScoreTable loaded;
        const HighScoreFile::LoadResult result = HighScoreFile(path()).load(loaded);
        QVERIFY(result.exists);
        QCOMPARE(result.problem, QString());
        // On reading back, only the names with outer blanks or a tab change; commas, quotes and
        // empty rows come back as written.
        QStringList trimmed = names;
        trimmed[3] = QStringLiteral("Tila"); // the reader drops blanks around items
        trimmed[7] = QStringLiteral("Tab");
        QCOMPARE(namesOf(loaded), trimmed);
        QCOMPARE(scoresOf(loaded), scores);

        // After the save the folder holds the table file and nothing else.
        QCOMPARE(entries(), QStringList{QStringLiteral("Parhaat.txt")});
    }

    // What a player types shows the same before and after a restart.
    void typedNamesReadBackAsEntered_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("blanks around") << QStringLiteral("  Ville  ");
        QTest::newRow("tabs around") << QStringLiteral("\tVille\t");
        QTest::newRow("blank at the cut") << QStringLiteral("Ville     Virtanen");
        QTest::newRow("line break at the end") << QStringLiteral("Ville\r\n");
        QTest::newRow("only blanks") << QStringLiteral("    ");
    }

    void typedNamesReadBackAsEntered()
    {
        QFETCH(QString, typed);
        HighScoreTable table = tableOf(someNames, someScores);
        // enter cleans the typed name first, so the table already holds what the reader will
        // return, and comparing whole tables checks every other row too.
        table.enter(2, typed, 200);
        HighScoreFile file(path());
        QCOMPARE(file.save(table).problem, QString());
        HighScoreTable reread;
        QCOMPARE(file.load(reread).problem, QString());
        QCOMPARE(reread.name(2), table.name(2));
        QCOMPARE(reread, table);
    }

    // Names only the table's own setter can make must not break the line structure.
    void oddNamesStayOnTheirLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reread");
        // These names bypass cleaning and reach the writer as they are: a line feed reads back as
        // a blank, while a trailing CR and a leading U+FEFF come back unchanged.
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("a b");
        QTest::newRow("carriage return at the end")
            << QStringLiteral("ab\r") << QStringLiteral("ab\r");
        QTest::newRow("starts with U+FEFF")
            << QStringLiteral("\uFEFFab") << QStringLiteral("\uFEFFab");
    }

    void oddNamesStayOnTheirLines()
    {
        QFETCH(QString, name);
        QFETCH(QString, reread);
        QStringList names = someNames;
        names[0] = name;
        // Writing and reading happen in memory through a QBuffer, without HighScoreFile.
        QBuffer buffer;
        buffer.setData(HighScoreWriter::toBytes(tableOf(names, someScores)));
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        HighScoreTable table;
        QCOMPARE(HighScoreReader::read(buffer, table), QString());
        names[0] = reread;
        QCOMPARE(namesOf(table), names);
        QCOMPARE(scoresOf(table), someScores);
    }

    void shippedTable()
    {
        const QString shipped = QStringLiteral(KVIKKARI_ASSETS_DIR "/Parhaat.txt");
        HighScoreTable table;
        const HighScoreFile::LoadResult result = HighScoreFile(shipped).load(table);
        QVERIFY(result.exists);
        QCOMPARE(result.problem, QString());
        // The shipped table must hold ten non-empty names already in cleaned form and positive
        // scores that strictly fall. Its bytes must also be exactly what the writer produces for
        // it.
        for (int i = 0; i < HighScoreTable::Size; ++i) {
            QVERIFY(!table.name(i).isEmpty());
            QCOMPARE(HighScoreTable::cleanName(table.name(i)), table.name(i));
            QVERIFY(table.score(i) > 0);
            if (i > 0)
                QVERIFY(table.score(i) < table.score(i - 1));
        }
        QCOMPARE(contents(shipped), HighScoreWriter::toBytes(table));
    }
};

// Runs under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestHighScoreWriter)
#include "tst_highscorewriter.moc"
