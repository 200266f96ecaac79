#pragma once

#include "highscorefile.h"
#include "highscoresync.h"
#include "highscoretable.h"

#include <QString>
#include <functional>

class Dialogs;
class PictureBox;
class QWidget;

// The ten best results as the window keeps them: loaded at start-up, shown in
// the high-score box, offered every result and saved whenever one enters, so
// that no way the program ends can lose it.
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
    // A score that beats an entry asks for the name, enters it and saves at
    // once. While the program is ending no box may hold it up: the result is
    // kept as Cancel keeps it, and a failed save is quiet.
    void offer(int score);

private:
    QWidget &m_window;
    PictureBox &m_box;
    Dialogs &m_dialogs;
    std::function<bool()> m_ending;
    HighScoreTable m_table;
    HighScoreFile m_file;
    HighScoreSync m_sync;
};
