#include "blockedsave.h"
#include "capturedstderr.h"
#include "formfixture.h"
#include "recordingmusic.h"
#include "signalwatcher.h"

#include <QAction>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>

#include <csignal>

namespace {
// A result put in at its place: the entries below move down one, and the last falls out.
struct Entered
{
    int place;
    QString name;
    int score;
};

// The file of the fixture's table (Names, Scores) with `results` put in, in order.
QByteArray tableWith(const QList<Entered> &results)
{
    QStringList names = Names;
    QList<int> scores = Scores;
    for (const Entered &result : results) {
        names.insert(result.place, result.name);
        names.removeLast();
        scores.insert(result.place, result.score);
        scores.removeLast();
    }
    return tableFile(names, scores);
}

} // namespace

class TestEndings : public QObject
{
    Q_OBJECT
private slots:
    // The result is in the file as soon as the name box closes, before any end of the program.
    void savedAsItEnters()
    {
        Fixture f{Pace{0, 0}, tableFile(Names, Scores)};
        f.dialogs.answers << "Kalle";
        scoreAndEnd(f, 75);
        QCOMPARE(f.savedTable(), tableWith({{2, "Kalle", 75}}));
        QCOMPARE(f.dialogs.messages, QStringList({"Pisteesi: 75"}));
    }

    // A save that fails on entry says so; the next save tries again and loses nothing.
    void failedSaveOnEntryTriesAgain()
    {
        Fixture f{Pace{0, 0}, tableFile(Names, Scores)};
        f.dialogs.answers << "Eka"
                          << "Toka";
        blockSaving(f);
        scoreAndEnd(f, 75);
        QCOMPARE(f.dialogs.messages.size(), 2);
        // Told in the player's words, from what the storage said of the failure.
        QCOMPARE(f.dialogs.messages[1], QString("Tuloksia ei voitu tallentaa tiedostoon "
                                                "\"Parhaat.txt\": samalla nimellä on jo kansio."));
        unblockSaving(f);
        scoreAndEnd(f, 65);
        QCOMPARE(f.dialogs.messages.size(), 3); // only the score
        QCOMPARE(f.savedTable(), tableWith({{2, "Eka", 75}, {4, "Toka", 65}}));
    }

    // Ended by a signal: saved, the music closed, and a failure is told on standard error, never
    // in a box that would hold up a shutdown. (The window system's close shows the box: the
    // player is there to read it.)
    void closeSavesClosesMusicShowsNoBox()
    {
        RecordingMusic music;
        Fixture f{Pace{0, 0}, tableFile(Names, Scores), &music};
        music.sent.clear();
        blockSaving(f);
        f.dialogs.answers << "Eka";
        scoreAndEnd(f, 75);
        f.dialogs.messages.clear();
        QSignalSpy ended(f.form.get(), &Form1::ended);
        CapturedStderr err;
        f.form->closeWithoutBoxes();
        QCOMPARE(err.lines(QRegularExpression("^kvikkari: cannot .*Parhaat\\.txt")).size(), 1);
        QCOMPARE(ended.size(), 1);
        QVERIFY(f.dialogs.messages.isEmpty());
        QCOMPARE(music.sent, QStringList({"Close"}));
    }

    // Another copy of the game saved into the same file while this one ran: quitting enters
    // this run's result into that table instead of writing the stale one back.
    void quitOntoATableSavedByAnotherGame()
    {
        Fixture f{Pace{0, 0}, tableFile(Names, Scores)};
        f.dialogs.answers << "Vanha"
                          << "Uusi";
        scoreAndEnd(f, 85);
        const QByteArray other = tableWith({{0, "Toinen", 500}});
        QFile file(f.scoreFile());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(other) == other.size());
        file.close();
        scoreAndEnd(f, 65);
        f.form->menuItem("M_Lopeta")->trigger();
        QCOMPARE(f.savedTable(), tableWith({{0, "Toinen", 500}, {4, "Uusi", 65}}));
        // The box shows the table the file holds.
        QCOMPARE(f.form->highScores().name(0), QString("Toinen"));
    }

    // The handler only notes the signal; the watcher tells the event loop, in order.
    void signalsReachTheEventLoop()
    {
        SignalWatcher watcher({SIGTERM, SIGHUP});
        QVERIFY(watcher.isWatching());
        QSignalSpy received(&watcher, &SignalWatcher::received);
        std::raise(SIGHUP);
        std::raise(SIGTERM);
        QVERIFY(received.isEmpty()); // nothing runs inside the handler
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received[0][0].toInt(), SIGHUP);
        QCOMPARE(received[1][0].toInt(), SIGTERM);
    }
};

QTEST_MAIN(TestEndings)
#include "tst_endings.moc"
