/*
 * Checks the ten-place table on its own: its empty start, ignored out-of-range indexes, where
 * placeFor puts a score, how enter shifts rows down and drops the last, how cleanName trims, cuts
 * and replaces characters, and how scoreText frames a number. Test tables come from tableOf, which
 * names row i with the letter 'A' plus i, so namesOf can show as a string of letters which entry
 * moved where. equalScoresKeepTheirOrder feeds placeFor's answer straight into enter, the way a
 * new result is entered.
 */
#include "highscoretable.h"
#include "tablecontents.h"

#include <QTest>

#include <climits>

namespace {
// Names "A".."J" with the given scores, so a test can see which entry moved where.
HighScoreTable tableOf(const QList<int> &scores)
{
    HighScoreTable table;
    // QList::value gives 0 for an index past the list, so a shorter list leaves the remaining rows
    // at score zero.
    for (int i = 0; i < HighScoreTable::Size; ++i)
        table.set(i, QString(QChar(u'A' + i)), scores.value(i));
    return table;
}

// Steps of ten leave a clear gap between rows, so a score such as 85 falls plainly between 90 and
// 80.
const QList<int> descending{100, 90, 80, 70, 60, 50, 40, 30, 20, 10};

// An empty name shows as '_', so every row is one character and a blank row still shows in the
// compared string.
QString namesOf(const HighScoreTable &table)
{
    QString names;
    for (int i = 0; i < HighScoreTable::Size; ++i)
        names += table.name(i).isEmpty() ? QStringLiteral("_") : table.name(i);
    return names;
}

} // namespace

class TestHighScoreTable : public QObject
{
    Q_OBJECT

private slots:
    void startsEmpty()
    {
        const HighScoreTable table;
        for (int i = 0; i < HighScoreTable::Size; ++i) {
            QCOMPARE(table.name(i), QString());
            QCOMPARE(table.score(i), 0);
        }
    }

    // Writes at -1 and at Size must leave the table equal to its copy, and reads there must give
    // an empty name and zero.
    void outsideIndexesAreIgnored()
    {
        HighScoreTable table = tableOf(descending);
        const HighScoreTable before = table;
        table.set(-1, QStringLiteral("X"), 5);
        table.set(HighScoreTable::Size, QStringLiteral("X"), 5);
        QCOMPARE(table, before);
        QCOMPARE(table.name(HighScoreTable::Size), QString());
        QCOMPARE(table.score(-1), 0);
    }

    void placeFor_data()
    {
        QTest::addColumn<QList<int>>("scores");
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("place");

        QTest::newRow("beats the best") << descending << 101 << 0;
        // Ties go below: a score equal to row 0 gets place 1, and one equal to the last row gets
        // -1 because below it there is no room.
        QTest::newRow("equal to the best goes below it") << descending << 100 << 1;
        QTest::newRow("between 2nd and 3rd") << descending << 85 << 2;
        QTest::newRow("beats only the last") << descending << 11 << 9;
        QTest::newRow("equal to the last is out") << descending << 10 << -1;
        QTest::newRow("below all") << descending << 3 << -1;
        QTest::newRow("negative below all") << descending << -3 << -1;
        // When every row is zero, a zero ties them all and finds no place, while a 1 beats row 0.
        QTest::newRow("zero against zeros") << QList<int>(10, 0) << 0 << -1;
        QTest::newRow("one against zeros") << QList<int>(10, 0) << 1 << 0;
        // The fourth 50 sits at index 4, so another 50 goes under it at index 5, above the 20.
        QTest::newRow("tie below a run of equals")
            << QList<int>{90, 50, 50, 50, 50, 20, 0, 0, 0, 0} << 50 << 5;
        // -2 sits at index 3, so an equal -2 lands at 4, just above -3.
        QTest::newRow("negative scores in the table")
            << QList<int>{5, 0, -1, -2, -3, -4, -5, -6, -7, -8} << -2 << 4;
        // The widest gap an int allows must still give place 0.
        QTest::newRow("extremes") << QList<int>(10, INT_MIN) << INT_MAX << 0;
    }
    void placeFor()
    {
        QFETCH(QList<int>, scores);
        QFETCH(int, score);
        QFETCH(int, place);
        QCOMPARE(tableOf(scores).placeFor(score), place);
    }

    void enter_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QList<int>>("scores");

        // Entering N with 555 shifts every row from its place down by one, and the old row 9, J
        // with 10, drops out.
        QTest::newRow("best: all move down, old 10th drops out")
            << 0 << QStringLiteral("NABCDEFGHI")
            << QList<int>{555, 100, 90, 80, 70, 60, 50, 40, 30, 20};
        QTest::newRow("middle") << 4 << QStringLiteral("ABCDNEFGHI")
                                << QList<int>{100, 90, 80, 70, 555, 60, 50, 40, 30, 20};
        QTest::newRow("second to last") << 8 << QStringLiteral("ABCDEFGHNI")
                                        << QList<int>{100, 90, 80, 70, 60, 50, 40, 30, 555, 20};
        // At place 9 only the last row is overwritten.
        QTest::newRow("last: replaced, nothing moves")
            << 9 << QStringLiteral("ABCDEFGHIN")
            << QList<int>{100, 90, 80, 70, 60, 50, 40, 30, 20, 555};
        // -1 is what placeFor gives when there is no place; it and an index past the table both
        // leave the table untouched.
        QTest::newRow("no place: unchanged") << -1 << QStringLiteral("ABCDEFGHIJ") << descending;
        QTest::newRow("past the end: unchanged")
            << 10 << QStringLiteral("ABCDEFGHIJ") << descending;
    }
    void enter()
    {
        QFETCH(int, place);
        QFETCH(QString, names);
        QFETCH(QList<int>, scores);
        HighScoreTable table = tableOf(descending);
        table.enter(place, QStringLiteral("N"), 555);
        QCOMPARE(namesOf(table), names);
        QCOMPARE(scoresOf(table), scores);
    }

    // The path the window takes: a later equal score lands below the earlier ones.
    void equalScoresKeepTheirOrder()
    {
        // Each 40 goes below the earlier ones, then 41 goes above all three. With six rows still
        // at 0, placeFor(0) stays -1 because zero only ties them.
        HighScoreTable table;
        for (const QString &name :
             {QStringLiteral("eka"), QStringLiteral("toka"), QStringLiteral("kolmas")})
            table.enter(table.placeFor(40), name, 40);
        table.enter(table.placeFor(41), QStringLiteral("paras"), 41);
        QCOMPARE(table.name(0), QStringLiteral("paras"));
        QCOMPARE(table.name(1), QStringLiteral("eka"));
        QCOMPARE(table.name(2), QStringLiteral("toka"));
        QCOMPARE(table.name(3), QStringLiteral("kolmas"));
        QCOMPARE(table.placeFor(0), -1);
    }

    void enterCleansTheName()
    {
        HighScoreTable table;
        // The line feed becomes a blank, then the name is cut to ten characters: 'Kalle Kust'.
        table.enter(0, QStringLiteral("Kalle\nKustaa Korkki"), 7);
        QCOMPARE(table.name(0), QStringLiteral("Kalle Kust"));
        QCOMPARE(table.score(0), 7);
    }

    void cleanName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");

        QTest::newRow("short") << QStringLiteral("Matti") << QStringLiteral("Matti");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("exactly ten")
            << QStringLiteral("0123456789") << QStringLiteral("0123456789");
        QTest::newRow("fifteen") << QStringLiteral("Aaaaabbbbbccccc")
                                 << QStringLiteral("Aaaaabbbbb");
        // The file's reader drops the blanks around a name; a typed name loses them at once, so
        // the table shows now what it will show after a restart.
        QTest::newRow("blanks around are dropped, inside kept")
            << QStringLiteral("  a b  ") << QStringLiteral("a b");
        QTest::newRow("blanks only") << QStringLiteral("   ") << QString();
        // Trimming comes before the cut: the three leading blanks go, then ten of the remaining
        // twelve characters are kept.
        QTest::newRow("leading blanks do not count towards ten")
            << QStringLiteral("   0123456789AB") << QStringLiteral("0123456789");
        // Cut at ten, 'Ville' is followed by five blanks, and those trailing blanks are then
        // trimmed away.
        QTest::newRow("a blank left at the cut is dropped")
            << QStringLiteral("Ville     Virtanen") << QStringLiteral("Ville");
        QTest::newRow("other spaces are not blanks of the file")
            << QStringLiteral(" Ville　") << QStringLiteral(" Ville　");
        // The limit counts characters: 'Äänekoski-' is ten even though its UTF-8 form is longer.
        QTest::newRow("non-ASCII counts characters, not bytes")
            << QStringLiteral("Äänekoski-Östersund") << QStringLiteral("Äänekoski-");
        // A with U+0308 is composed into one Ä before counting, so the result equals the
        // precomposed row.
        QTest::newRow("combining accents are composed first")
            << QStringLiteral("A\u0308a\u0308nekoski-O\u0308stersund")
            << QStringLiteral("Äänekoski-");
        // A character outside the BMP takes two UTF-16 units but counts as one, and is kept or
        // dropped whole, never split.
        QTest::newRow("emoji as the tenth is kept whole")
            << QStringLiteral("Pelaaja12\U0001F600x") << QStringLiteral("Pelaaja12\U0001F600");
        QTest::newRow("emoji as the eleventh is dropped whole")
            << QStringLiteral("Pelaaja123\U0001F600") << QStringLiteral("Pelaaja123");
        // Twelve emoji, twenty-four code units, become ten emoji.
        QTest::newRow("all emoji") << QStringLiteral("\U0001F600").repeated(12)
                                   << QStringLiteral("\U0001F600").repeated(10);
        // CR and LF each become one blank, so CRLF gives two blanks between a and b.
        QTest::newRow("line breaks")
            << QStringLiteral("a\r\nb\nc\rd") << QStringLiteral("a  b c d");
        // Tab and NUL inside become blanks; the DEL and ESC at the end also become blanks and are
        // then trimmed.
        QTest::newRow("tab, NUL, DEL, ESC")
            << QStringLiteral("a\tb") + QChar(0) + QStringLiteral("c\x7f\x1b")
            << QStringLiteral("a b c");
        // C1 controls and the line and paragraph separators are replaced by blanks the same way.
        QTest::newRow("C1 controls and separators")
            << QStringLiteral("a\u0085b\u009fc\u2028d\u2029e") << QStringLiteral("a b c d e");
        // Eight line feeds become eight blanks inside the name and count towards ten, so 'a',
        // eight blanks and 'b' fill it and 'c' is cut.
        QTest::newRow("controls inside count as characters at the cut")
            << QStringLiteral("a\n\n\n\n\n\n\n\nbc")
            << QStringLiteral("a") + QString(8, u' ') + u'b';
        QTest::newRow("controls around are dropped like blanks")
            << QStringLiteral("\n\n\tab\r\n") << QStringLiteral("ab");
        // A lone high surrogate becomes U+FFFD, one character, which still fits as the tenth at
        // the cut.
        QTest::newRow("lone surrogate")
            << QStringLiteral("ab") + QChar(0xD83D) + QStringLiteral("c")
            << QStringLiteral("ab\uFFFDc");
        QTest::newRow("lone surrogate at the cut")
            << QStringLiteral("123456789") + QChar(0xD83D) << QStringLiteral("123456789\uFFFD");
    }
    void cleanName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const QString cleaned = HighScoreTable::cleanName(typed);
        QCOMPARE(cleaned, stored);
        // Every result must be valid UTF-16, and cleaning it a second time must change nothing.
        QVERIFY(cleaned.isValidUtf16());
        QCOMPARE(HighScoreTable::cleanName(cleaned), cleaned);
    }

    void scoreText_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("text");
        // Each score is framed by one blank on each side, the same form as the score lines of the
        // file; INT_MIN keeps all its digits.
        QTest::newRow("zero") << 0 << QStringLiteral(" 0 ");
        QTest::newRow("plain") << 123 << QStringLiteral(" 123 ");
        QTest::newRow("negative") << -7 << QStringLiteral(" -7 ");
        QTest::newRow("largest") << INT_MAX << QStringLiteral(" 2147483647 ");
        QTest::newRow("smallest") << INT_MIN << QStringLiteral(" -2147483648 ");
    }
    void scoreText()
    {
        QFETCH(int, score);
        QFETCH(QString, text);
        QCOMPARE(HighScoreTable::scoreText(score), text);
    }
};

// The table needs no application object, so none is created.
QTEST_APPLESS_MAIN(TestHighScoreTable)
#include "tst_highscoretable.moc"
