/*
 * Opens the "Parhaat" list from its menu item with a table whose first name and score vary, and
 * checks that entry's printed line: the name is drawn as given, with control and separator
 * characters turned into spaces, or cut when too wide. The score text follows a single tab, lies
 * right of the print zone's edge within the box's borders, and leaves ink on the grabbed image. A
 * second test checks that the zone edge does not move between a short name and ten wide letters.
 */
#include "formfixture.h"

#include <QAction>
#include <QImage>

namespace {
// A table file, UTF-8, whose first name is `first`.
QByteArray tableWithFirst(const QString &first, int firstScore)
{
    // Ten name lines, then ten score lines, each ending in CRLF, with every score padded by one
    // space on each side; tableWithFirst("Aino", 90) gives Aino, Nimi1 to Nimi9, then " 90 ", " 9
    // ", " 8 " down to " 1 ".
    QByteArray out = first.toUtf8() + "\r\n";
    for (int i = 1; i < 10; ++i)
        out += "Nimi" + QByteArray::number(i) + "\r\n";
    out += " " + QByteArray::number(firstScore) + " \r\n";
    for (int i = 1; i < 10; ++i)
        out += " " + QByteArray::number(10 - i) + " \r\n";
    return out;
}
} // namespace

// The "Parhaat pelaajat" list: every score is seen, whatever the names.
class TestHighScoreList : public QObject
{
    Q_OBJECT
private slots:
    void everyScoreIsSeen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown"); // the name as drawn; empty: cut
        QTest::addColumn<int>("score");
        QTest::newRow("ten W") << QString(10, 'W') << QString(10, 'W') << 98765;
        QTest::newRow("ten Å") << QString(10, QChar(0xC5)) << QString(10, QChar(0xC5)) << 98765;
        QTest::newRow("ten @") << QString(10, '@') << QString(10, '@') << 98765;
        QTest::newRow("ten M") << QString(10, 'M') << QString(10, 'M') << 98765;
        // Cyrillic shcha, among the widest letters of the box's font.
        QTest::newRow("ten Щ") << QString(10, QChar(0x429)) << QString(10, QChar(0x429)) << 98765;
        QTest::newRow("a tab") << "Aa\tBb"
                               << "Aa Bb" << 98765;
        // Each of the vertical tab, the escape and U+2028 becomes one space, so "Aa\vB\x1b",
        // U+2028, "b" is drawn as "Aa B  b".
        QTest::newRow("a vertical tab, an escape, a line separator")
            << QString("Aa\vB\x1b") + QChar(0x2028) + "b"
            << "Aa B  b" << 98765;
        // Too wide to fit, so the drawn name must be shorter than given but not empty.
        QTest::newRow("4096 characters") << QString(4096, 'W') << QString() << 98765;
        QTest::newRow("ten per mille signs") << QString(10, QChar(0x2030)) << QString() << 98765;
        // The widest score text, so ten W must be cut to leave it room.
        QTest::newRow("largest score") << QString(10, 'W') << QString() << 2147483647;
    }
    void everyScoreIsSeen()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(int, score);
        Fixture f{Pace{0, 0}, tableWithFirst(name, score)};
        f.form->menuItem("M_Parhaat")->trigger();
        PictureBox *box = f.box("Parhaat");

        const QStringList parts = box->printedLines().value(2).split('\t');
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[1], HighScoreTable::scoreText(score));
        if (!shown.isEmpty())
            QCOMPARE(parts[0], shown);
        else
            QVERIFY2(parts[0].size() < name.size() && !parts[0].isEmpty(),
                     qPrintable(parts[0].left(40)));

        // The name ends before the score's zone; the score ends inside the box.
        const QFontMetrics fm = box->fontMetrics();
        const int b = PictureBox::BorderPixels;
        const int zone = box->printZoneWidth();
        QVERIFY2(
            fm.horizontalAdvance(parts[0]) < zone,
            qPrintable(
                QString("name %1 px, zone %2 px").arg(fm.horizontalAdvance(parts[0])).arg(zone)));
        QVERIFY2(b + zone + fm.horizontalAdvance(parts[1]) <= box->width() - b,
                 qPrintable(QString("score ends at %1, box %2 px wide")
                                .arg(b + zone + fm.horizontalAdvance(parts[1]))
                                .arg(box->width())));

        // And the score is drawn there: ink in its columns of its line.
        const QImage image = box->grab().toImage();
        // The entry's pixel row starts below the border plus two text lines, the heading and the
        // blank line.
        const int top = b + 2 * fm.height(), bottom = top + fm.height();
        const QColor paper = box->backColor();
        bool ink = false;
        // Scanning starts one space width past the zone edge, past the score's leading space, and
        // stops at the first pixel that is not the background colour.
        for (int x = b + zone + fm.horizontalAdvance(' '); x < box->width() - b && !ink; ++x)
            for (int y = top; y < bottom && !ink; ++y)
                ink = image.pixelColor(x, y) != paper;
        QVERIFY(ink);
    }

    void ordinaryNamesKeepOneColumn()
    {
        Fixture a{Pace{0, 0}, tableWithFirst("Aino", 90)};
        Fixture b{Pace{0, 0}, tableWithFirst(QString(10, 'W'), 90)};
        a.form->menuItem("M_Parhaat")->trigger();
        b.form->menuItem("M_Parhaat")->trigger();
        QCOMPARE(a.box("Parhaat")->printZoneWidth(), b.box("Parhaat")->printZoneWidth());
    }
};

QTEST_MAIN(TestHighScoreList)
#include "tst_highscorelist.moc"
