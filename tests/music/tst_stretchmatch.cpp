#include "stretchmatch.h"

#include <QtTest>

// The loop tests and the benchmark judge the seam and the passes by these
// helpers, on recordings where a loaded sound server may have put silence in:
// that must be told apart from a fault of the player's.
class TestStretchMatch : public QObject
{
    Q_OBJECT
private slots:
    void measuresTheSeamPastServerSilence_data();
    void measuresTheSeamPastServerSilence();
};

namespace {

constexpr qsizetype tune = 30000;
constexpr qsizetype lead = 1000;

// A tune that never repeats within itself, with a quiet stretch where a
// server's silence may land beside near-silent sound.
float tuneSample(qsizetype i)
{
    quint32 x = quint32(i) * 2654435761u;
    x ^= x >> 13;
    const float level = (i >= 12000 && i < 12600) ? 2e-4f : 0.5f;
    return level * (float(x % 20001) / 10000.0f - 1.0f);
}

struct Change
{
    qsizetype at; // within the recording
    qsizetype frames;
    enum Kind
    {
        Insert,  // silence put in, the sound after it intact
        Replace, // silence over sound
        Drop,    // sound lost
    } kind;
};

} // namespace

Q_DECLARE_METATYPE(QList<Change>)

void TestStretchMatch::measuresTheSeamPastServerSilence_data()
{
    QTest::addColumn<qsizetype>("playedGap"); // silence between the passes, as played
    QTest::addColumn<QList<Change>>("changes");
    // Silence in the first pass known before the search (from a comparison
    // with the pass before it); beyond the search's reach otherwise.
    QTest::addColumn<qsizetype>("known");
    QTest::addColumn<qsizetype>("cycle"); // the server's, or 0 when unknown
    QTest::addColumn<qsizetype>("gap");
    QTest::addColumn<qsizetype>("inFirst");
    QTest::addColumn<qsizetype>("inSecond");
    QTest::addColumn<qsizetype>("replaced");
    QTest::addColumn<bool>("alike");

    const qsizetype second = lead + tune; // where the second pass is played
    const qsizetype none = 0;
    using C = QList<Change>;
    QTest::newRow("seamless") << none << C{} << none << none << none << none << none << none
                              << true;
    QTest::newRow("a gap in the playing")
        << qsizetype(700) << C{} << none << none << qsizetype(700) << none << none << none << true;
    QTest::newRow("silence put into the first pass")
        << none << C{{lead + 20000, 512, Change::Insert}} << none << none << none << qsizetype(512)
        << none << none << true;
    QTest::newRow("silence put into the first pass beside quiet sound")
        << none << C{{lead + 12300, 1024, Change::Insert}} << none << none << none
        << qsizetype(1024) << none << none << true;
    QTest::newRow("silence put into the second pass")
        << none << C{{second + 9000, 2048, Change::Insert}} << none << none << none << none
        << qsizetype(2048) << none << true;
    QTest::newRow("silence in both, and a gap")
        << qsizetype(300)
        << C{{second + 25000, 512, Change::Insert}, {lead + 5000, 1536, Change::Insert}} << none
        << none << qsizetype(300) << qsizetype(1536) << qsizetype(512) << none << true;
    QTest::newRow("much silence put into the first pass, known")
        << none << C{{lead + 20000, 6000, Change::Insert}} << qsizetype(6000) << none << none
        << qsizetype(6000) << none << none << true;
    QTest::newRow("silence over sound in the second pass")
        << none << C{{second + 9000, 512, Change::Replace}} << none << none << none << none << none
        << none << false;
    QTest::newRow("sound lost in the first pass")
        << none << C{{lead + 20000, 512, Change::Drop}} << none << none << qsizetype(-512) << none
        << none << none << false;
    // With the server's cycle known, its silence is whole cycles on its grid
    // (the recording starts on a cycle), and may stand in place of sound.
    QTest::newRow("a cycle put in, on the grid")
        << none << C{{10 * 2048, 2048, Change::Insert}} << none << qsizetype(2048) << none
        << qsizetype(2048) << none << none << true;
    QTest::newRow("a cycle put in, off the grid")
        << none << C{{10 * 2048 + 100, 2048, Change::Insert}} << none << qsizetype(2048)
        << qsizetype(2048) << none << none << none << false;
    QTest::newRow("less than a cycle put in")
        << none << C{{second + 8 * 2048, 1024, Change::Insert}} << none << qsizetype(2048) << none
        << none << none << none << false;
    QTest::newRow("two cycles in place of sound, on the grid")
        << none << C{{20 * 2048, 4096, Change::Replace}} << none << qsizetype(2048) << none << none
        << none << qsizetype(4096) << true;
    QTest::newRow("a cycle in place of quiet sound, on the grid")
        << none << C{{6 * 2048, 2048, Change::Replace}} << none << qsizetype(2048) << none << none
        << none << qsizetype(2048) << true;
    QTest::newRow("a cycle in place of sound, off the grid")
        << none << C{{6 * 2048 + 512, 2048, Change::Replace}} << none << qsizetype(2048) << none
        << none << none << none << false;
    QTest::newRow("less than a cycle in place of sound")
        << none << C{{second + 6 * 2048, 1000, Change::Replace}} << none << qsizetype(2048) << none
        << none << none << none << false;
}

void TestStretchMatch::measuresTheSeamPastServerSilence()
{
    QFETCH(qsizetype, playedGap);
    QFETCH(QList<Change>, changes);
    QFETCH(qsizetype, known);
    QFETCH(qsizetype, cycle);
    QFETCH(qsizetype, gap);
    QFETCH(qsizetype, inFirst);
    QFETCH(qsizetype, inSecond);
    QFETCH(qsizetype, replaced);
    QFETCH(bool, alike);

    QList<float> heard(lead, 0.0f);
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype i = 0; i < tune; ++i)
            heard.append(tuneSample(i));
        if (pass == 0)
            heard.append(QList<float>(playedGap, 0.0f));
    }
    heard.append(QList<float>(4000, 0.0f));
    // Changed from the last place to the first, so that each place is where
    // the row says in the recording as played.
    std::sort(changes.begin(), changes.end(),
              [](const Change &a, const Change &b) { return a.at > b.at; });
    for (const Change &change : std::as_const(changes)) {
        if (change.kind == Change::Insert)
            heard.insert(change.at, change.frames, 0.0f);
        else if (change.kind == Change::Replace)
            std::fill_n(heard.begin() + change.at, change.frames, 0.0f);
        else
            heard.remove(change.at, change.frames);
    }

    const NextPass next = findNextPass(heard, lead, lead, tune, 2000, 4000, known, cycle);
    QCOMPARE(next.gap, gap);
    QCOMPARE(next.comparison.insertedInEarlier, inFirst);
    QCOMPARE(next.comparison.insertedInLater, inSecond);
    QCOMPARE(next.comparison.replaced, replaced);
    QCOMPARE(next.comparison.compared, tune);
    QCOMPARE(next.comparison.largestDifference < 1e-3, alike);
}

QTEST_GUILESS_MAIN(TestStretchMatch)
#include "tst_stretchmatch.moc"
