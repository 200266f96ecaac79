#pragma once

#include "highscorefile.h"
#include "highscoresync.h"
#include "highscoretable.h"

#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>
#include <functional>

class Dialogs;
class PictureBox;
class QWidget;

// The ten best results as the window keeps them: loaded at start-up, shown in
// the high-score box, offered every result and saved whenever one enters, so
// that no way the program ends can lose it. The file may change while the game
// runs (a restore from a backup, another game's save): a result is judged
// against the table as the file then holds it, and the list on screen follows
// the file and every result entered.
class HighScoreKeeper
{
public:
    // `ending` tells whether the program is ending; it is asked again after
    // the name box, since the program may end while the box is open.
    HighScoreKeeper(QWidget &window, PictureBox &box, Dialogs &dialogs, const QString &path,
                    std::function<bool()> ending);

    const HighScoreTable &table() const { return m_table; }

    // A faulty file is told on standard error; what it held is kept.
    void load();
    // Shows the table as the file now holds it, with this run's results, and
    // keeps it so while it is shown.
    void show();
    void hide();

    enum class OnFailure
    {
        Box,  // the player is shown why
        Quiet // the program is ending: standard error only
    };
    // Takes in first what another game saved meanwhile. A failure is always
    // told on standard error.
    void save(OnFailure onFailure = OnFailure::Box);
    // A score that beats an entry of the table as the file now holds it asks
    // for the name, enters it and saves at once. While the program is ending
    // no box may hold it up: the result is kept as Cancel keeps it, and a
    // failed save is quiet. True when the result entered and was saved (or
    // the save failed and said so).
    bool offer(int score);

    // What the player is told of a failed save, in Finnish; empty after a success.
    static QString failureText(const SaveResult &result);

private:
    // Reads the file again; a changed table is taken in, this run's unsaved
    // results entered into it again.
    void takeInFile();
    // The box, when shown, reprints the table as it now stands.
    void reprint();
    void print();
    // A change in the play folder while the list is shown; a burst of them
    // (a file written in pieces) is read once it has settled.
    void folderChanged();
    void watch(bool on);

    QWidget &m_window;
    PictureBox &m_box;
    Dialogs &m_dialogs;
    std::function<bool()> m_ending;
    HighScoreTable m_table;
    HighScoreFile m_file;
    HighScoreSync m_sync;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_watchedFile;
    QString m_watchedFolder;
};
