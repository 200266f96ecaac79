/*
 * Checks HighScoreKeeper::failureText, which turns a SaveResult into the Finnish text shown to the
 * player. Each row sets the stage at which saving failed, the errno value and whether the file
 * existed before. The expected text names the file only by fileName, gives a phrase for the errno,
 * and adds the backup clause when the backup step failed. The note that the old content was kept
 * is appended only when the file existed before. A stage of None gives an empty text.
 */
#include "highscorekeeper.h"

#include <QTest>

#include <cerrno>

// The player's words for what the storage says of a failed save.
class TestSaveFailureText : public QObject
{
    Q_OBJECT
private slots:
    void failureText_data()
    {
        QTest::addColumn<SaveResult::Stage>("failedAt");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("existedBefore");
        QTest::addColumn<QString>("text");

        // Separated from the reason by a blank line.
        const QString kept = QStringLiteral("\n\nTiedoston aiempi sisältö säilyi ennallaan.");
        // No failure stage means there is nothing to tell, even though error is zero and the file
        // existed.
        QTest::newRow("saved") << SaveResult::Stage::None << 0 << true << QString();
        QTest::newRow("full disk")
            << SaveResult::Stage::Write << ENOSPC << true
            << "Tuloksia ei voitu tallentaa tiedostoon \"Parhaat.txt\": levy on täynnä." + kept;
        QTest::newRow("full disk at the backup")
            << SaveResult::Stage::Backup << ENOSPC << true
            << "Tuloksia ei voitu tallentaa tiedostoon \"Parhaat.txt\", koska vanhasta "
               "tiedostosta ei saatu ensin tehtyä varmuuskopiota: levy on täynnä." +
                   kept;
        // EIO is worded as a disk error while writing, at either stage.
        QTest::newRow("failed flush")
            << SaveResult::Stage::Write << EIO << true
            << QStringLiteral("Tuloksia ei voitu tallentaa tiedostoon \"Parhaat.txt\": levylle "
                              "kirjoittaminen epäonnistui (levyvirhe).") +
                   kept;
        QTest::newRow("failed flush at the backup")
            << SaveResult::Stage::Backup << EIO << true
            << QStringLiteral("Tuloksia ei voitu tallentaa tiedostoon \"Parhaat.txt\", koska "
                              "vanhasta tiedostosta ei saatu ensin tehtyä varmuuskopiota: levylle "
                              "kirjoittaminen epäonnistui (levyvirhe).") +
                   kept;
        // Only where there was a file does the text speak of its content.
        QTest::newRow("a folder in the way")
            << SaveResult::Stage::Write << EISDIR << false
            << QStringLiteral("Tuloksia ei voitu tallentaa tiedostoon \"Parhaat.txt\": "
                              "samalla nimellä on jo kansio.");
        QTest::newRow("no folder")
            << SaveResult::Stage::Write << ENOTDIR << false
            << QStringLiteral("Tuloksia ei voitu tallentaa tiedostoon \"Parhaat.txt\": "
                              "kansiota ei löydy.");
    }
    void failureText()
    {
        QFETCH(SaveResult::Stage, failedAt);
        QFETCH(int, error);
        QFETCH(bool, existedBefore);
        QFETCH(QString, text);
        SaveResult result;
        result.fileName = QStringLiteral("Parhaat.txt");
        result.existedBefore = existedBefore;
        result.failedAt = failedAt;
        result.error = error;
        // An English problem text with a full path is set, but the expected texts never contain
        // it; the player sees only the file name.
        result.problem = QStringLiteral("cannot save /somewhere/Parhaat.txt: why, in English");
        QCOMPARE(HighScoreKeeper::failureText(result), text);
    }
};

QTEST_GUILESS_MAIN(TestSaveFailureText)
#include "tst_savefailuretext.moc"
