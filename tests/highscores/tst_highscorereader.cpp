/*
 * Feeds the table reader every shape of file bytes it may meet and checks the names, the scores
 * and the one-line problem text it returns. The reading rows write a file and load it through
 * HighScoreFile into a table first filled with stale values. Other tests call
 * HighScoreReader::read directly, on a QBuffer with a cap of 4 characters per line or on
 * FailingDevice to reach the read-error path. A table is 20 lines, ten names and then ten scores.
 * A short file leaves the remaining slots empty or zero, and several problems are joined by
 * semicolons. A file with no multi-byte UTF-8 is read as Windows-1252 without complaint, while in
 * a UTF-8 file each stray byte is decoded on its own and reported with its line.
 */
#include "highscorefile.h"
#include "highscorereader.h"
#include "tablefiles.h"

#include <QBuffer>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// Takes the list by value and adds empty names up to HighScoreTable::Size, which is what the
// reader leaves in slots a short file does not reach.
QStringList paddedNames(QStringList names)
{
    while (names.size() < HighScoreTable::Size)
        names << QString();
    return names;
}

// Adds zero scores in the same way, matching the scores of slots the file did not fill.
QList<int> paddedScores(QList<int> scores)
{
    while (scores.size() < HighScoreTable::Size)
        scores << 0;
    return scores;
}

// Hands out its bytes, then fails the way a disk does.
class FailingDevice : public QIODevice
{
public:
    // Opened unbuffered, so QIODevice does not read ahead into its own buffer and each read
    // reaches readData.
    explicit FailingDevice(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

protected:
    // Gives up to maxSize bytes per call and drops them from the front; once nothing is left it
    // sets the error string and returns -1, which QIODevice treats as an error rather than the end
    // of the data.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_bytes.isEmpty()) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size());
        memcpy(data, m_bytes.constData(), n);
        m_bytes.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
};
} // namespace

// Reading the table's file without trusting it: the line structure, the text of each line
// (UTF-8, or Windows-1252 for an older table), the scores, and the caps on lines and lines read.
class TestHighScoreReader : public QObject, PlayFolder
{
    Q_OBJECT

private slots:
    void init() { makeFolder(); }
    void cleanup() { removeFolder(); }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("scores");
        QTest::addColumn<QString>("problem");

        // none is an empty problem string, meaning a load without any problem.
        const QString none;
        QTest::newRow("full table") << goodFile() << someNames << someScores << none;
        QTest::newRow("LF endings") << goodFile("\n") << someNames << someScores << none;
        // chopped(2) removes the final CR LF, and the last line still counts.
        QTest::newRow("no line end after the last line")
            << goodFile().chopped(2) << someNames << someScores << none;
        // A leading UTF-8 byte-order mark is skipped and does not become part of the first name.
        QTest::newRow("byte-order mark")
            << "\xEF\xBB\xBF" + goodFile() << someNames << someScores << none;
        // Blanks and tabs around a name or a score are trimmed away.
        QTest::newRow("blanks and tabs around items")
            << goodFileWith(1, " \t Tuuli \t").replace(" 250 ", "\t 250\t ") << someNames
            << someScores << none;
        // Only CR LF and LF end a line, so a lone CR stays inside the name.
        QTest::newRow("lone CR inside a line is kept")
            << goodFileWith(2, "Sa\rlama")
            << QStringList(someNames).replaceInStrings(QStringLiteral("Salama"),
                                                       QStringLiteral("Sa\rlama"))
            << someScores << none;

        // A file without a single multi-byte UTF-8 character is an older Windows-1252 table.
        QStringList cp1252Names = someNames;
        // Bytes 0x80 to 0x9F map to Windows-1252 characters such as € and ’, and the five bytes
        // that Windows-1252 leaves unassigned come back as C1 controls of the same value.
        cp1252Names[0] = QStringLiteral("Järvinen");
        cp1252Names[1] = QStringLiteral("€uro ’99 Ÿ ÿ");
        cp1252Names[2] = QStringLiteral("hole \u0081\u008d\u008f\u0090\u009d");
        QByteArray cp1252File = goodFileWith(1, "J\xE4rvinen")
                                    .replace("Salama", "\x80uro \x92"
                                                       "99 \x9F \xFF")
                                    .replace("K\xC3\xA4rpp\xC3\xA4", "hole \x81\x8D\x8F\x90\x9D");
        // Every other name is turned from UTF-8 into single bytes, so the file holds no multi-byte
        // UTF-8 sequence at all and is read as Windows-1252 with no problem.
        for (const QString &name : someNames)
            cp1252File.replace(name.toUtf8(), name.toLatin1());
        QTest::newRow("Windows-1252") << cp1252File << cp1252Names << someScores << none;
        QStringList asciiNames = someNames;
        for (QString &name : asciiNames)
            name.replace(u'ä', u'a');
        QByteArray asciiFile = linesOf(asciiNames + scoreLines(someScores));
        asciiNames[7] = QStringLiteral("Hippuÿ");
        QTest::newRow("plain ASCII and one high byte is Windows-1252")
            << asciiFile.replace("Hippu", "Hippu\xFF") << asciiNames << someScores << none;

        // In a UTF-8 file, a byte that is not UTF-8 changes nothing beyond itself.
        QStringList mixed = someNames;
        mixed[0] = QStringLiteral("Järvinen");
        QTest::newRow("one Windows-1252 byte stays on its line")
            << goodFileWith(1, "J\xE4rvinen") << mixed << someScores
            << QStringLiteral("line 1: 1 byte is not UTF-8, read as Windows-1252");
        mixed[0] = QStringLiteral("AÀ¯B");
        // An overlong form is rejected, and both of its bytes are counted and decoded one by one.
        QTest::newRow("overlong UTF-8 is not UTF-8")
            << goodFileWith(1, "A\xC0\xAF"
                               "B")
            << mixed << someScores
            << QStringLiteral("line 1: 2 bytes are not UTF-8, read as Windows-1252");
        mixed[0] = QStringLiteral("í\u00a0€");
        // All 3 bytes of an encoded surrogate are rejected, and 0xA0 comes back as a no-break
        // space.
        QTest::newRow("an encoded surrogate is not UTF-8")
            << goodFileWith(1, "\xED\xA0\x80") << mixed << someScores
            << QStringLiteral("line 1: 3 bytes are not UTF-8, read as Windows-1252");
        mixed = someNames;
        mixed[2] = QStringLiteral("Kärppäÿ");
        mixed[4] = QStringLiteral("Kipinäâ‚");
        // A trailing 0xFF and a three-byte character cut after two bytes are each decoded alone,
        // while the valid ä bytes earlier on the same lines stay UTF-8.
        QTest::newRow("a stray byte keeps the UTF-8 of its own line")
            << QByteArray(goodFile())
                   .replace("K\xC3\xA4rpp\xC3\xA4", "K\xC3\xA4rpp\xC3\xA4\xFF")
                   .replace("Kipin\xC3\xA4", "Kipin\xC3\xA4\xE2\x82")
            << mixed << someScores
            << QStringLiteral("line 3: 1 byte is not UTF-8, read as Windows-1252; line 5: 2 "
                              "bytes are not UTF-8, read as Windows-1252");
        asciiNames[7] = QStringLiteral("Hippu\u201e");
        QTest::newRow("a byte-order mark makes it UTF-8")
            << "\xEF\xBB\xBF" + linesOf(asciiNames + scoreLines(someScores))
                                    .replace("Hippu\xE2\x80\x9E", "Hippu\x84")
            << asciiNames << someScores
            << QStringLiteral("line 8: 1 byte is not UTF-8, read as Windows-1252");

        QStringList withEmpty = someNames;
        withEmpty[4] = QString();
        withEmpty[9] = QString();
        // An empty name and a name of blanks only both load as empty strings.
        QTest::newRow("empty and blank names")
            << goodFileWith(5, "").replace("Myrsky", " \t ") << withEmpty << someScores << none;
        // Scores are kept in file order, not sorted, and repeats and negative values are allowed.
        QTest::newRow("not in order is kept as it is")
            << linesOf(someNames + scoreLines({1, 5, 3, 5, -2, 0, 9, 8, 7, 6})) << someNames
            << QList<int>{1, 5, 3, 5, -2, 0, 9, 8, 7, 6} << none;
        // A plus sign, leading zeros and minus zero are accepted, and -0 loads as 0.
        QTest::newRow("signs and leading zeros")
            << goodFileWith(11, "+5").replace(" 220 ", "007").replace(" 190 ", "-0") << someNames
            << QList<int>{5, 7, 0, 160, 135, 110, 90, 70, 50, 30} << none;
        QTest::newRow("the 32-bit extremes")
            << goodFileWith(11, "2147483647").replace(" 220 ", "-2147483648") << someNames
            << QList<int>{INT_MAX, INT_MIN, 190, 160, 135, 110, 90, 70, 50, 30} << none;
        QTest::newRow("blank lines after the table") << goodFile() + "\r\n  \r\n\t\n"
                                                     << someNames << someScores << none;

        // An empty file has its own message rather than "only 0 of 20 lines".
        QTest::newRow("empty file") << QByteArray() << paddedNames({}) << paddedScores({})
                                    << QStringLiteral("the file is empty");
        // A single line end counts as one line.
        QTest::newRow("one empty line") << QByteArray("\r\n") << paddedNames({}) << paddedScores({})
                                        << QStringLiteral("only 1 of 20 lines");
        QTest::newRow("seven lines")
            << linesOf(someNames.first(7)) << paddedNames(someNames.first(7)) << paddedScores({})
            << QStringLiteral("only 7 of 20 lines");
        // A last line without a line end still counts: ten names and three scores make 13.
        QTest::newRow("thirteen lines, no last line end")
            << linesOf(someNames + scoreLines(someScores.first(3))).chopped(2) << someNames
            << paddedScores(someScores.first(3)) << QStringLiteral("only 13 of 20 lines");

        const auto withScore = [](int number, const QByteArray &score) {
            return goodFileWith(number, score);
        };
        const auto scoresWith = [](int number, int score) {
            QList<int> scores = someScores;
            scores[number - 11] = score;
            return scores;
        };
        // A score that is not a whole number loads as 0, and the message quotes it trimmed, as "
        // 12x " becomes "12x".
        QTest::newRow("letters") << withScore(14, "abc") << someNames << scoresWith(14, 0)
                                 << QStringLiteral("line 14: score \"abc\" is not a whole number");
        QTest::newRow("trailing letter")
            << withScore(11, " 12x ") << someNames << scoresWith(11, 0)
            << QStringLiteral("line 11: score \"12x\" is not a whole number");
        QTest::newRow("decimal") << withScore(20, "1.5") << someNames << scoresWith(20, 0)
                                 << QStringLiteral("line 20: score \"1.5\" is not a whole number");
        QTest::newRow("exponent") << withScore(12, "1e3") << someNames << scoresWith(12, 0)
                                  << QStringLiteral("line 12: score \"1e3\" is not a whole number");
        QTest::newRow("blank inside")
            << withScore(12, "1 000") << someNames << scoresWith(12, 0)
            << QStringLiteral("line 12: score \"1 000\" is not a whole number");
        QTest::newRow("sign alone") << withScore(12, "-") << someNames << scoresWith(12, 0)
                                    << QStringLiteral("line 12: score \"-\" is not a whole number");
        // Only ASCII digits count, and the message shows the decoded character rather than its
        // bytes.
        QTest::newRow("other digits")
            << withScore(12, "\xD9\xA3") << someNames << scoresWith(12, 0)
            << QStringLiteral("line 12: score \"\u0663\" is not a whole number");
        // A score of blanks only is reported as empty, not as a bad number.
        QTest::newRow("empty score") << withScore(12, " ") << someNames << scoresWith(12, 0)
                                     << QStringLiteral("line 12: score is empty");
        // Values outside the signed 32-bit range have their own message; 2147483648 is INT_MAX +
        // 1.
        QTest::newRow("too big") << withScore(11, "99999999999") << someNames << scoresWith(11, 0)
                                 << QStringLiteral(
                                        "line 11: score \"99999999999\" does not fit in 32 bits");
        QTest::newRow("one past the largest")
            << withScore(11, "2147483648") << someNames << scoresWith(11, 0)
            << QStringLiteral("line 11: score \"2147483648\" does not fit in 32 bits");
        QTest::newRow("one below the smallest")
            << withScore(11, "-2147483649") << someNames << scoresWith(11, 0)
            << QStringLiteral("line 11: score \"-2147483649\" does not fit in 32 bits");
        // A 3000-digit score is quoted only by its start and an ellipsis.
        QTest::newRow("long digit string is shortened in the message")
            << withScore(11, QByteArray(3000, '9')) << someNames << scoresWith(11, 0)
            << QStringLiteral("line 11: score \"999999999999999999999999...\" does not fit in "
                              "32 bits");
        QTest::newRow("controls and quotes are escaped in the message")
            << withScore(11, "1\x01\x1b\"\\\xE2\x80\xA8") << someNames << scoresWith(11, 0)
            << QStringLiteral(
                   "line 11: score \"1\\x01\\x1b\\\"\\\\\\u2028\" is not a whole number");

        QTest::newRow("several faults")
            << withScore(11, "a").replace(" 220 ", "b").replace(" 190 ", "c").replace(" 160 ", "")
            << someNames << QList<int>{0, 0, 0, 0, 135, 110, 90, 70, 50, 30}
            << QStringLiteral("line 11: score \"a\" is not a whole number; line 12: score \"b\" "
                              "is not a whole number; line 13: score \"c\" is not a whole "
                              "number; and 1 more");
        // Lines after the 20th are not read, and that gives a single notice.
        QTest::newRow("text after the table")
            << goodFile() + "Ylim\xC3\xA4\xC3\xA4r\xC3\xA4inen\r\n 10 \r\n"
            << someNames << someScores << QStringLiteral("text after line 20 is not read");

        QStringList longName = someNames;
        longName[2] = QString(4096, u'x');
        QTest::newRow("long line: cut, and the next lines still read")
            << goodFileWith(3, QByteArray(5000, 'x')) << longName << someScores
            << QStringLiteral("line 3 is longer than 4096 characters");
        longName[2] = QString(4096, u'ä');
        longName[0] = QStringLiteral("Järvinen");
        // 4097 ä's are 8194 bytes; the cap counts characters, so the name keeps 4096 ä's.
        QTest::newRow("long UTF-8 line counts characters, not bytes")
            << goodFileWith(1, "J\xC3\xA4rvinen")
                   .replace("K\xC3\xA4rpp\xC3\xA4", QByteArray("\xC3\xA4").repeated(4097))
            << longName << someScores << QStringLiteral("line 3 is longer than 4096 characters");
        longName[2] = QStringLiteral("€").repeated(4096);
        // 6000 three-byte € signs: wherever the read stops inside a character, the file stays
        // UTF-8 with no stray-byte message, and 4096 € signs are kept.
        QTest::newRow("byte cap inside a character leaves the file UTF-8")
            << goodFileWith(1, "J\xC3\xA4rvinen")
                   .replace("K\xC3\xA4rpp\xC3\xA4", QByteArray("\xE2\x82\xAC").repeated(6000))
            << longName << someScores << QStringLiteral("line 3 is longer than 4096 characters");
        longName[2] = QString(4096, u'z');
        // 4000 blanks, "15" and 4000 blanks make 8002 characters; the first 4096 still hold the
        // digits, which trim to 15.
        QTest::newRow("a long score line")
            << withScore(15, QByteArray(4000, ' ') + "15" + QByteArray(4000, ' ')) << someNames
            << scoresWith(15, 15) << QStringLiteral("line 15 is longer than 4096 characters");
    }

    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, scores);
        QFETCH(QString, problem);

        write(path(), bytes);
        // Every slot starts as "stale" with score 1, so each row also shows that every slot is
        // overwritten, padding included.
        HighScoreTable table = tableOf(QStringList(10, QStringLiteral("stale")), QList<int>(10, 1));
        HighScoreFile file(path());
        const HighScoreFile::LoadResult result = file.load(table);
        QVERIFY(result.exists);
        QCOMPARE(result.problem, problem);
        QCOMPARE(namesOf(table), names);
        QCOMPARE(scoresOf(table), scores);
        QCOMPARE(contents(path()), bytes); // loading never writes
        QCOMPARE(entries(), QStringList{QStringLiteral("Parhaat.txt")});
    }

    // Smaller caps make the step-over and give-up paths cheap to reach.
    void overLongLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("problem");

        const QByteArray rest =
            linesOf(QStringList{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"),
                                QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h"),
                                QStringLiteral("i"), QStringLiteral("Kivi")} +
                    scoreLines({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
        // With a cap of 4, a 1000-byte line is cut to four z's and reading goes on from the next
        // line end.
        QTest::newRow("stepped over")
            << "abc\r\n" + QByteArray(1000, 'z') + "\r\n" + rest << QStringLiteral("abc")
            << QStringLiteral("zzzz") << QStringLiteral("Kivi")
            << QStringLiteral("line 2 is longer than 4 characters");
        // A 5000-byte line stops reading altogether, so the last name stays empty and only 2 lines
        // are counted.
        QTest::newRow("no line end in sight")
            << "abc\r\n" + QByteArray(5000, 'z') + "\r\n" + rest << QStringLiteral("abc")
            << QStringLiteral("zzzz") << QString()
            << QStringLiteral("line 2 is longer than 4 characters, so the file was not read "
                              "past it; only 2 of 20 lines");
        const QByteArray smiley = "\xF0\x9F\x98\x80";
        QTest::newRow("surrogate pairs at the cut")
            << "abc" + smiley + "\r\nxyz" + smiley.repeated(2) + "\r\n" +
                   QByteArray(rest).replace("Kivi", smiley.repeated(5))
            << QStringLiteral("abc\U0001F600") << QStringLiteral("xyz\U0001F600")
            << QStringLiteral("\U0001F600").repeated(4)
            << QStringLiteral("line 2 is longer than 4 characters; line 10 is longer than 4 "
                              "characters");
    }

    void overLongLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, last);
        QFETCH(QString, problem);

        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        HighScoreTable table;
        // The third argument sets the cap per line, and read returns the problem text directly.
        QCOMPARE(HighScoreReader::read(buffer, table, 4), problem);
        QCOMPARE(table.name(0), first);
        QCOMPARE(table.name(1), second);
        QCOMPARE(table.name(9), last);
    }

    void readErrorIsReported()
    {
        // Bytes for three lines, the last one without a line end, are handed out before the device
        // fails.
        FailingDevice device("Eka\r\nToka\r\nKol");
        HighScoreTable table;
        // The error text and the line it came after are given first, then the short-file count,
        // and the lines read before the error are kept.
        QCOMPARE(HighScoreReader::read(device, table),
                 QStringLiteral("reading stopped after line 3: Input/output error; only 3 of 20 "
                                "lines"));
        QCOMPARE(table.name(1), QStringLiteral("Toka"));
        QCOMPARE(table.name(2), QStringLiteral("Kol"));
    }

    void hugeSparseFile_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QString>("problem");
        QTest::newRow("nothing but zeros")
            << QByteArray()
            << QStringLiteral("line 1 is longer than 4096 characters, so the file "
                              "was not read past it; only 1 of 20 lines");
        QTest::newRow("a table, then zeros")
            << goodFile() << QStringLiteral("text after line 20 is not read");
    }

    void hugeSparseFile()
    {
        QFETCH(QByteArray, start);
        QFETCH(QString, problem);
        write(path(), start);
        {
            QFile f(path());
            // Growing the file to 1 GiB fills it with zero bytes, one line that has no line end.
            QVERIFY(f.resize(qint64(1) << 30));
        }
        HighScoreTable table;
        const HighScoreFile::LoadResult result = HighScoreFile(path()).load(table);
        QVERIFY(result.exists);
        QCOMPARE(result.problem, problem);
        // The first name is 4096 NUL characters, so the cap holds for zero bytes too.
        if (start.isEmpty())
            QCOMPARE(table.name(0), QString(4096, QChar(0)));
        else
            QCOMPARE(namesOf(table), someNames);
    }

    void binaryJunkGivesValidTextThatSavesCleanly()
    {
        QByteArray junk;
        // The bytes come from a fixed formula, e.g. i = 7 gives (259 + 1) % 256 = 4.
        for (int i = 0; i < 3000; ++i)
            junk += char((i * 37 + i / 7) % 256);
        write(path(), junk);
        HighScoreFile file(path());
        HighScoreTable table;
        const HighScoreFile::LoadResult result = file.load(table);
        QVERIFY(result.exists);
        QVERIFY(!result.problem.isEmpty());
        // The junk holds LF bytes, yet the problem text stays on one line.
        QVERIFY(!result.problem.contains(u'\n'));
        for (int i = 0; i < HighScoreTable::Size; ++i)
            QVERIFY(table.name(i).isValidUtf16());

        // The save keeps the junk as the backup, and the table it writes reads back equal to what
        // was loaded, with no problem.
        QCOMPARE(file.save(table).problem, QString());
        QCOMPARE(contents(path() + ".bak"), junk);
        HighScoreTable again;
        QCOMPARE(HighScoreFile(path()).load(again).problem, QString());
        QCOMPARE(again, table);
    }

    // A UTF-8 table with a damaged byte: the damage stays on its line, the original is kept, and
    // every other line is saved byte for byte as it was.
    void strayByteKeepsEveryOtherName_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QByteArray>("saved");
        // saved is the damaged line as it comes back, each stray byte written as the UTF-8 of its
        // Windows-1252 character, as 0xFF becomes C3 BF.
        QTest::newRow("a byte after a name")
            << 8 << QByteArray("Hippu\xFF") << QByteArray("Hippu\xC3\xBF");
        QTest::newRow("overlong slash in line 1") << 1
                                                  << QByteArray("A\xC0\xAF"
                                                                "B")
                                                  << QByteArray("A\xC3\x80\xC2\xAF"
                                                                "B");
        // A lead byte 0xC3 with no continuation byte comes back as C3 83, while the ä's around it
        // stay as they were.
        QTest::newRow("cut sequence inside a name with ä")
            << 3 << QByteArray("K\xC3\xA4r\xC3pp\xC3\xA4")
            << QByteArray("K\xC3\xA4r\xC3\x83pp\xC3\xA4");
    }

    void strayByteKeepsEveryOtherName()
    {
        QFETCH(int, line);
        QFETCH(QByteArray, damaged);
        QFETCH(QByteArray, saved);
        QFile shipped(QStringLiteral(KVIKKARI_ASSETS_DIR "/Parhaat.txt"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        // The table from the assets folder is split on LF, so each line keeps its CR.
        const QList<QByteArray> original = shipped.readAll().split('\n');
        QList<QByteArray> lines = original;
        // The damaged line gets its CR back, so only the damage differs from the shipped file.
        lines[line - 1] = damaged + '\r';
        const QByteArray bytes = lines.join('\n');
        write(path(), bytes);

        HighScoreFile file(path());
        HighScoreTable table;
        const QString problem = file.load(table).problem;
        QVERIFY2(problem.startsWith(QStringLiteral("line %1: ").arg(line)), qPrintable(problem));
        QCOMPARE(file.save(table).problem, QString());
        QCOMPARE(contents(path() + ".bak"), bytes);
        QList<QByteArray> expected = original;
        expected[line - 1] = saved + '\r';
        // Only the damaged line differs from the shipped bytes; every other line is written byte
        // for byte as it was read.
        QCOMPARE(contents(path()), expected.join('\n'));
    }
};

QTEST_GUILESS_MAIN(TestHighScoreReader)
#include "tst_highscorereader.moc"
