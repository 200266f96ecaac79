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
// `names` and `scores` with one result put in at `place`.
QByteArray tableWith(QStringList names, QList<int> scores, int place, const QString &name,
                     int score)
{
    names.insert(place, name);
    names.removeLast();
    scores.insert(place, score);
    scores.removeLast();
    return tableFile(names, scores);
}

// Makes the save fail even as root: a folder stands where the new file must go.
void blockSaving(Fixture &f)
{
    QFile::remove(f.scoreFile());
    QVERIFY(QDir(f.dir.path()).mkpath("Parhaat.txt"));
}
void unblockSaving(Fixture &f)
{
    QVERIFY(QDir(f.dir.path()).rmdir("Parhaat.txt"));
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
        QCOMPARE(f.savedTable(), tableWith(Names, Scores, 2, "Kalle", 75));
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
        QVERIFY2(f.dialogs.messages[1].startsWith("Tuloksia ei voitu tallentaa tiedostoon"),
                 qPrintable(f.dialogs.messages[1]));
        unblockSaving(f);
        scoreAndEnd(f, 65);
        QCOMPARE(f.dialogs.messages.size(), 3); // only the score
        QStringList names = Names;
        QList<int> scores = Scores;
        names.insert(2, "Eka");
        scores.insert(2, 75);
        names.removeLast();
        scores.removeLast();
        QCOMPARE(f.savedTable(), tableWith(names, scores, 4, "Toka", 65));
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
        const QByteArray other = tableWith(Names, Scores, 0, "Toinen", 500);
        QFile file(f.scoreFile());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(other) == other.size());
        file.close();
        scoreAndEnd(f, 65);
        f.form->menuItem("M_Lopeta")->trigger();
        QStringList names = Names;
        QList<int> scores = Scores;
        names.insert(0, "Toinen");
        scores.insert(0, 500);
        names.removeLast();
        scores.removeLast();
        QCOMPARE(f.savedTable(), tableWith(names, scores, 4, "Uusi", 65));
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
