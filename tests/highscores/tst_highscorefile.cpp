#include "highscorefile.h"
#include "highscorereader.h"
#include "highscorewriter.h"
#include "tablecontents.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <tuple>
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

namespace {
const QStringList someNames{QStringLiteral("Tuuli"),  QStringLiteral("Salama"),
                            QStringLiteral("Kärppä"), QStringLiteral("Vikkelä"),
                            QStringLiteral("Kipinä"), QStringLiteral("Räpsy"),
                            QStringLiteral("Sisu"),   QStringLiteral("Hippu"),
                            QStringLiteral("Nopsa"),  QStringLiteral("Myrsky")};
const QList<int> someScores{250, 220, 190, 160, 135, 110, 90, 70, 50, 30};

QByteArray linesOf(const QStringList &lines, const QByteArray &eol = "\r\n")
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + eol;
    return bytes;
}

QStringList scoreLines(const QList<int> &scores)
{
    QStringList lines;
    for (int score : scores)
        lines << HighScoreTable::scoreText(score);
    return lines;
}

QByteArray goodFile(const QByteArray &eol = "\r\n")
{
    return linesOf(someNames + scoreLines(someScores), eol);
}

// The good file with line `number` (1-based) replaced.
QByteArray goodFileWith(int number, const QByteArray &line)
{
    QList<QByteArray> lines = goodFile().split('\n');
    lines[number - 1] = line + '\r';
    return lines.join('\n');
}

QStringList paddedNames(QStringList names)
{
    while (names.size() < HighScoreTable::Size)
        names << QString();
    return names;
}

QList<int> paddedScores(QList<int> scores)
{
    while (scores.size() < HighScoreTable::Size)
        scores << 0;
    return scores;
}

QStringList namesOf(const HighScoreTable &table)
{
    QStringList names;
    for (int i = 0; i < HighScoreTable::Size; ++i)
        names << table.name(i);
    return names;
}

HighScoreTable tableOf(const QStringList &names, const QList<int> &scores)
{
    HighScoreTable table;
    for (int i = 0; i < HighScoreTable::Size; ++i)
        table.set(i, names.value(i), scores.value(i));
    return table;
}

// Hands out its bytes, then fails the way a disk does.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

protected:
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

class TestHighScoreFile : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;

    QString path(const QString &name = QStringLiteral("Parhaat.txt")) const
    {
        return m_dir->filePath(name);
    }
    static void write(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return "<" + f.errorString().toUtf8() + ">";
        return f.readAll();
    }
    QStringList entries() const
    {
        QStringList names =
            QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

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
        QStringList trimmed = names;
        trimmed[3] = QStringLiteral("Tila"); // the reader drops blanks around items
        trimmed[7] = QStringLiteral("Tab");
        QCOMPARE(namesOf(loaded), trimmed);
        QCOMPARE(scoresOf(loaded), scores);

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
        QBuffer buffer;
        buffer.setData(HighScoreWriter::toBytes(tableOf(names, someScores)));
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        HighScoreTable table;
        QCOMPARE(HighScoreReader::read(buffer, table), QString());
        names[0] = reread;
        QCOMPARE(namesOf(table), names);
        QCOMPARE(scoresOf(table), someScores);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("scores");
        QTest::addColumn<QString>("problem");

        const QString none;
        QTest::newRow("full table") << goodFile() << someNames << someScores << none;
        QTest::newRow("LF endings") << goodFile("\n") << someNames << someScores << none;
        QTest::newRow("no line end after the last line")
            << goodFile().chopped(2) << someNames << someScores << none;
        QTest::newRow("byte-order mark")
            << "\xEF\xBB\xBF" + goodFile() << someNames << someScores << none;
        QTest::newRow("blanks and tabs around items")
            << goodFileWith(1, " \t Tuuli \t").replace(" 250 ", "\t 250\t ") << someNames
            << someScores << none;
        QTest::newRow("lone CR inside a line is kept")
            << goodFileWith(2, "Sa\rlama")
            << QStringList(someNames).replaceInStrings(QStringLiteral("Salama"),
                                                       QStringLiteral("Sa\rlama"))
            << someScores << none;

        // A file without a single multi-byte UTF-8 character is an older Windows-1252 table.
        QStringList cp1252Names = someNames;
        cp1252Names[0] = QStringLiteral("Järvinen");
        cp1252Names[1] = QStringLiteral("€uro ’99 Ÿ ÿ");
        cp1252Names[2] = QStringLiteral("hole \u0081\u008d\u008f\u0090\u009d");
        QByteArray cp1252File = goodFileWith(1, "J\xE4rvinen")
                                    .replace("Salama", "\x80uro \x92"
                                                       "99 \x9F \xFF")
                                    .replace("K\xC3\xA4rpp\xC3\xA4", "hole \x81\x8D\x8F\x90\x9D");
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
        QTest::newRow("overlong UTF-8 is not UTF-8")
            << goodFileWith(1, "A\xC0\xAF"
                               "B")
            << mixed << someScores
            << QStringLiteral("line 1: 2 bytes are not UTF-8, read as Windows-1252");
        mixed[0] = QStringLiteral("í\u00a0€");
        QTest::newRow("an encoded surrogate is not UTF-8")
            << goodFileWith(1, "\xED\xA0\x80") << mixed << someScores
            << QStringLiteral("line 1: 3 bytes are not UTF-8, read as Windows-1252");
        mixed = someNames;
        mixed[2] = QStringLiteral("Kärppäÿ");
        mixed[4] = QStringLiteral("Kipinäâ‚");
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
        QTest::newRow("empty and blank names")
            << goodFileWith(5, "").replace("Myrsky", " \t ") << withEmpty << someScores << none;
        QTest::newRow("not in order is kept as it is")
            << linesOf(someNames + scoreLines({1, 5, 3, 5, -2, 0, 9, 8, 7, 6})) << someNames
            << QList<int>{1, 5, 3, 5, -2, 0, 9, 8, 7, 6} << none;
        QTest::newRow("signs and leading zeros")
            << goodFileWith(11, "+5").replace(" 220 ", "007").replace(" 190 ", "-0") << someNames
            << QList<int>{5, 7, 0, 160, 135, 110, 90, 70, 50, 30} << none;
        QTest::newRow("the 32-bit extremes")
            << goodFileWith(11, "2147483647").replace(" 220 ", "-2147483648") << someNames
            << QList<int>{INT_MAX, INT_MIN, 190, 160, 135, 110, 90, 70, 50, 30} << none;
        QTest::newRow("blank lines after the table") << goodFile() + "\r\n  \r\n\t\n"
                                                     << someNames << someScores << none;

        QTest::newRow("empty file") << QByteArray() << paddedNames({}) << paddedScores({})
                                    << QStringLiteral("the file is empty");
        QTest::newRow("one empty line") << QByteArray("\r\n") << paddedNames({}) << paddedScores({})
                                        << QStringLiteral("only 1 of 20 lines");
        QTest::newRow("seven lines")
            << linesOf(someNames.first(7)) << paddedNames(someNames.first(7)) << paddedScores({})
            << QStringLiteral("only 7 of 20 lines");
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
        QTest::newRow("other digits")
            << withScore(12, "\xD9\xA3") << someNames << scoresWith(12, 0)
            << QStringLiteral("line 12: score \"\u0663\" is not a whole number");
        QTest::newRow("empty score") << withScore(12, " ") << someNames << scoresWith(12, 0)
                                     << QStringLiteral("line 12: score is empty");
        QTest::newRow("too big") << withScore(11, "99999999999") << someNames << scoresWith(11, 0)
                                 << QStringLiteral(
                                        "line 11: score \"99999999999\" does not fit in 32 bits");
        QTest::newRow("one past the largest")
            << withScore(11, "2147483648") << someNames << scoresWith(11, 0)
            << QStringLiteral("line 11: score \"2147483648\" does not fit in 32 bits");
        QTest::newRow("one below the smallest")
            << withScore(11, "-2147483649") << someNames << scoresWith(11, 0)
            << QStringLiteral("line 11: score \"-2147483649\" does not fit in 32 bits");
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
        QTest::newRow("long UTF-8 line counts characters, not bytes")
            << goodFileWith(1, "J\xC3\xA4rvinen")
                   .replace("K\xC3\xA4rpp\xC3\xA4", QByteArray("\xC3\xA4").repeated(4097))
            << longName << someScores << QStringLiteral("line 3 is longer than 4096 characters");
        longName[2] = QStringLiteral("€").repeated(4096);
        QTest::newRow("byte cap inside a character leaves the file UTF-8")
            << goodFileWith(1, "J\xC3\xA4rvinen")
                   .replace("K\xC3\xA4rpp\xC3\xA4", QByteArray("\xE2\x82\xAC").repeated(6000))
            << longName << someScores << QStringLiteral("line 3 is longer than 4096 characters");
        longName[2] = QString(4096, u'z');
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
        QTest::newRow("stepped over")
            << "abc\r\n" + QByteArray(1000, 'z') + "\r\n" + rest << QStringLiteral("abc")
            << QStringLiteral("zzzz") << QStringLiteral("Kivi")
            << QStringLiteral("line 2 is longer than 4 characters");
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
        QCOMPARE(HighScoreReader::read(buffer, table, 4), problem);
        QCOMPARE(table.name(0), first);
        QCOMPARE(table.name(1), second);
        QCOMPARE(table.name(9), last);
    }

    void readErrorIsReported()
    {
        FailingDevice device("Eka\r\nToka\r\nKol");
        HighScoreTable table;
        QCOMPARE(HighScoreReader::read(device, table),
                 QStringLiteral("reading stopped after line 3: Input/output error; only 3 of 20 "
                                "lines"));
        QCOMPARE(table.name(1), QStringLiteral("Toka"));
        QCOMPARE(table.name(2), QStringLiteral("Kol"));
    }

    void binaryJunkGivesValidTextThatSavesCleanly()
    {
        QByteArray junk;
        for (int i = 0; i < 3000; ++i)
            junk += char((i * 37 + i / 7) % 256);
        write(path(), junk);
        HighScoreFile file(path());
        HighScoreTable table;
        const HighScoreFile::LoadResult result = file.load(table);
        QVERIFY(result.exists);
        QVERIFY(!result.problem.isEmpty());
        QVERIFY(!result.problem.contains(u'\n'));
        for (int i = 0; i < HighScoreTable::Size; ++i)
            QVERIFY(table.name(i).isValidUtf16());

        QCOMPARE(file.save(table).problem, QString());
        QCOMPARE(contents(path() + ".bak"), junk);
        HighScoreTable again;
        QCOMPARE(HighScoreFile(path()).load(again).problem, QString());
        QCOMPARE(again, table);
    }

    void missingFile()
    {
        HighScoreTable table = tableOf(someNames, someScores);
        HighScoreFile file(path());
        const HighScoreFile::LoadResult result = file.load(table);
        QVERIFY(!result.exists);
        QCOMPARE(result.problem, QString());
        QCOMPARE(table, HighScoreTable());
        QVERIFY(entries().isEmpty());

        QCOMPARE(file.save(tableOf(someNames, someScores)).problem, QString());
        QCOMPARE(contents(path()), goodFile());
        QCOMPARE(entries(), QStringList{QStringLiteral("Parhaat.txt")});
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
            QVERIFY(f.resize(qint64(1) << 30));
        }
        HighScoreTable table;
        const HighScoreFile::LoadResult result = HighScoreFile(path()).load(table);
        QVERIFY(result.exists);
        QCOMPARE(result.problem, problem);
        if (start.isEmpty())
            QCOMPARE(table.name(0), QString(4096, QChar(0)));
        else
            QCOMPARE(namesOf(table), someNames);
    }

    void faultyFileIsKeptAsBak()
    {
        const QByteArray faulty = goodFileWith(14, "kolmesataa");
        write(path(), faulty);
        HighScoreFile file(path());
        HighScoreTable table;
        QVERIFY(!file.load(table).problem.isEmpty());
        QCOMPARE(entries(), QStringList{QStringLiteral("Parhaat.txt")});

        table.enter(0, QStringLiteral("Uusi"), 999);
        const SaveResult first = file.save(table);
        QCOMPARE(first.problem, QString());
        QCOMPARE(first.backup, path() + ".bak");
        QCOMPARE(contents(path() + ".bak"), faulty);
        QCOMPARE(contents(path()), HighScoreWriter::toBytes(table));
        QCOMPARE(first.written, contents(path()));

        // Once per load: a second save must not put the new file in place of the kept one.
        table.enter(0, QStringLiteral("Toinen"), 1000);
        const SaveResult second = file.save(table);
        QCOMPARE(second.problem, QString());
        QCOMPARE(second.backup, QString());
        QCOMPARE(contents(path() + ".bak"), faulty);
        QCOMPARE(contents(path()), HighScoreWriter::toBytes(table));
        QCOMPARE(second.written, contents(path()));
        QCOMPARE(entries(),
                 (QStringList{QStringLiteral("Parhaat.txt"), QStringLiteral("Parhaat.txt.bak")}));
    }

    // An older backup may be the only good copy there is: a new one goes beside it.
    void backupsNeverReplaceOlderOnes_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("used");
        QTest::newRow("an older backup") << QStringList{"Parhaat.txt.bak"} << "Parhaat.txt.bak.1";
        QTest::newRow("two older backups")
            << QStringList{"Parhaat.txt.bak", "Parhaat.txt.bak.1"} << "Parhaat.txt.bak.2";
        QTest::newRow("a gap is filled")
            << QStringList{"Parhaat.txt.bak", "Parhaat.txt.bak.2"} << "Parhaat.txt.bak.1";
        QTest::newRow("a folder in the way")
            << QStringList{"Parhaat.txt.bak/"} << "Parhaat.txt.bak.1";
        QTest::newRow("a dangling link in the way")
            << QStringList{"Parhaat.txt.bak@"} << "Parhaat.txt.bak.1";
    }
    void backupsNeverReplaceOlderOnes()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, used);
        for (const QString &name : std::as_const(taken)) {
            if (name.endsWith(u'/'))
                QVERIFY(QDir(m_dir->path()).mkpath(name + "inside"));
            else if (name.endsWith(u'@'))
                QVERIFY(QFile::link(path("nowhere"), path(name.chopped(1))));
            else
                write(path(name), "older backup " + name.toUtf8());
        }
        const QByteArray faulty = "Matti\r\nMaija\r\n";
        write(path(), faulty);
        HighScoreFile file(path());
        HighScoreTable table;
        QCOMPARE(file.load(table).problem, QStringLiteral("only 2 of 20 lines"));
        const SaveResult first = file.save(table);
        QCOMPARE(first.problem, QString());
        QCOMPARE(first.backup, path(used));
        QCOMPARE(contents(path(used)), faulty);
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
        write(path(), faultyAgain);
        QCOMPARE(file.load(table).problem, QStringLiteral("only 1 of 20 lines"));
        const SaveResult second = file.save(table);
        QCOMPARE(second.problem, QString());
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
        QTest::addColumn<QByteArray>("older");
        QTest::addColumn<QByteArray>("newer");
        QTest::addColumn<bool>("newerHasLowerNumber");
        QTest::addColumn<bool>("made");
        const QByteArray faulty = "Matti\r\nMaija\r\n";
        QTest::newRow("the newest holds the same")
            << QByteArray("other") << faulty << false << false;
        QTest::newRow("the newest, in a freed name, holds the same")
            << QByteArray("other") << faulty << true << false;
        QTest::newRow("only an older one holds the same")
            << faulty << QByteArray("other") << false << true;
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
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const auto &[name, bytes, age] :
             {std::tuple(olderName, older, 120), std::tuple(newerName, newer, 60)}) {
            write(path(name), bytes);
            QFile f(path(name));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
        }
        write(path(), "Matti\r\nMaija\r\n");

        HighScoreFile file(path());
        HighScoreTable table;
        QCOMPARE(file.load(table).problem, QStringLiteral("only 2 of 20 lines"));
        const SaveResult saved = file.save(table);
        QCOMPARE(saved.problem, QString());
        QCOMPARE(saved.backup, made ? path("Parhaat.txt.bak.2") : QString());
        QCOMPARE(QFileInfo::exists(path("Parhaat.txt.bak.2")), made);
        if (made)
            QCOMPARE(contents(path("Parhaat.txt.bak.2")), "Matti\r\nMaija\r\n");
        QCOMPARE(contents(path(olderName)), older);
        QCOMPARE(contents(path(newerName)), newer);
        QCOMPARE(contents(path()), HighScoreWriter::toBytes(table));
    }

    // A UTF-8 table with a damaged byte: the damage stays on its line, the original is kept, and
    // every other line is saved byte for byte as it was.
    void strayByteKeepsEveryOtherName_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("a byte after a name")
            << 8 << QByteArray("Hippu\xFF") << QByteArray("Hippu\xC3\xBF");
        QTest::newRow("overlong slash in line 1") << 1
                                                  << QByteArray("A\xC0\xAF"
                                                                "B")
                                                  << QByteArray("A\xC3\x80\xC2\xAF"
                                                                "B");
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
        const QList<QByteArray> original = shipped.readAll().split('\n');
        QList<QByteArray> lines = original;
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
        QCOMPARE(contents(path()), expected.join('\n'));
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
        if (exists)
            write(path(), goodFile("\n"));
        HighScoreFile file(path());
        HighScoreTable table;
        QCOMPARE(file.load(table).problem, QString());
        table.enter(3, QStringLiteral("Uusi"), 170);
        QCOMPARE(file.save(table).problem, QString());
        QCOMPARE(entries(), QStringList{QStringLiteral("Parhaat.txt")});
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
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Parhaat.txt/inside")));
        HighScoreFile file(path());
        if (loadFirst) {
            HighScoreTable table;
            const HighScoreFile::LoadResult result = file.load(table);
            QVERIFY(result.exists);
            QCOMPARE(result.problem, QStringLiteral("it is a directory"));
        }
        const QString reason = file.save(tableOf(someNames, someScores)).problem;
        QVERIFY(!reason.isEmpty());
        QVERIFY2(reason.contains(path()), qPrintable(reason));
        QVERIFY(QFileInfo(path() + "/inside").isDir());
        QCOMPARE(entries(), QStringList{QStringLiteral("Parhaat.txt")});
    }

    void saveFailsUnderARegularFile()
    {
        write(path(QStringLiteral("notadir")), "just a file");
        HighScoreFile file(path(QStringLiteral("notadir/Parhaat.txt")));
        HighScoreTable table;
        const HighScoreFile::LoadResult result = file.load(table);
        QVERIFY(!result.exists);
        QCOMPARE(result.problem, QString());
        const QString reason = file.save(tableOf(someNames, someScores)).problem;
        QVERIFY2(!reason.isEmpty(), "saved under a regular file");
        QCOMPARE(contents(path(QStringLiteral("notadir"))), QByteArray("just a file"));
        QCOMPARE(entries(), QStringList{QStringLiteral("notadir")});
    }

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

    // A failure names its cause, and only where there was a file was one left as it was.
    void failuresNameTheCause()
    {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Parhaat.txt")));
        HighScoreFile file(path());
        const SaveResult failed = file.save(tableOf(someNames, someScores));
        QVERIFY(!failed.problem.isEmpty());
        QCOMPARE(failed.failedAt, SaveResult::Stage::Write);
        QCOMPARE(failed.error, EISDIR);
        QCOMPARE(failed.fileName, QStringLiteral("Parhaat.txt"));
        QVERIFY(!failed.existedBefore);
        QVERIFY(QDir(path()).removeRecursively());
        write(path(QStringLiteral("notadir")), "x");
        HighScoreFile nowhere(path(QStringLiteral("notadir/Parhaat.txt")));
        const SaveResult failedNowhere = nowhere.save(tableOf(someNames, someScores));
        QVERIFY(!failedNowhere.problem.isEmpty());
        QCOMPARE(failedNowhere.failedAt, SaveResult::Stage::Write);
        QCOMPARE(failedNowhere.error, ENOTDIR);
        QCOMPARE(failedNowhere.fileName, QStringLiteral("Parhaat.txt"));
        QVERIFY(!failedNowhere.existedBefore);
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

    void bareNameUsesTheWorkingDirectory()
    {
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        HighScoreFile file(QStringLiteral("Parhaat.txt"));
        HighScoreTable table;
        const bool existed = file.load(table).exists;
        const QString reason = file.save(tableOf(someNames, someScores)).problem;
        QVERIFY(QDir::setCurrent(before));
        QVERIFY(!existed);
        QCOMPARE(reason, QString());
        QCOMPARE(contents(path()), goodFile());
    }

    void shippedTable()
    {
        const QString shipped = QStringLiteral(KVIKKARI_ASSETS_DIR "/Parhaat.txt");
        HighScoreTable table;
        const HighScoreFile::LoadResult result = HighScoreFile(shipped).load(table);
        QVERIFY(result.exists);
        QCOMPARE(result.problem, QString());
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

QTEST_GUILESS_MAIN(TestHighScoreFile)
#include "tst_highscorefile.moc"
