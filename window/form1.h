#pragma once

#include "busytime.h"
#include "buttonsets.h"
#include "digitkeys.h"
#include "form1layout.h"
#include "formtimer.h"
#include "highscorefile.h"
#include "highscorekeeper.h"
#include "inputhold.h"
#include "modaldialogs.h"
#include "pendinginput.h"
#include "turncycle.h"

#include <QMainWindow>

class MusicControl;

// What the window is given from outside, so tests can swap any of it.
struct Form1Services
{
    Dialogs *dialogs = &ModalDialogs::standard(); // tests answer the boxes themselves
    MusicControl *music = nullptr;                // no music when null
    Pace pace;
    BusyTime::Clock clock; // default: the monotonic clock
    TurnCycle::Draw draw;  // default: a clock-stirred random draw
    QString scoreFile = QLatin1String(HighScoreFile::DefaultName);
};

// The game's one window: four buttons of the chosen set on black, the score
// labels, the high-score box and the menus.
class Form1 : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int Width = 454;
    static constexpr int Height = 276;
    static constexpr QPoint Position{150, 130};

    explicit Form1(const Form1Services &services, QWidget *parent = nullptr);
    ~Form1() override;

    // For tests and tools; the game behind the window is seen through
    // Form1Probe, its test seam.
    const ButtonSets &buttonSets() const { return m_sets; }
    // Controls by their object names, for tests and tools.
    QAction *menuItem(const QString &name) const;
    PictureBox *box(const QString &name) const;
    const HighScoreTable &highScores() const { return m_highScores.table(); }

    // Ended from outside, by a shutdown, a logout or a closed terminal: as
    // the window system's close, but no box may hold the end up.
    void closeWithoutBoxes();
    // On its way out: saving, or showing the box of a failed save, before the window goes.
    bool isEnding() const { return m_ending; }

signals:
    // The program has ended (the window is gone); the event loop should stop.
    void ended();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class Form1Probe;

    // The ways the program ends. Every one saves the table first, so that no
    // result of this run is lost.
    enum class Ending
    {
        // "&Lopeta", or the window system closed the window: a failed save
        // is shown in a box, and the music player is closed.
        Player,
        // A shutdown, a logout or a closed terminal: as Player, but a failed
        // save is told on standard error only, as no box may hold it up.
        Signal,
        // The game's last tick: once the game has ended as any game ends
        // (its score shown, its result offered and saved), the program ends.
        // A failed save is shown in a box; the music player is not told.
        LastTick,
    };

    void connectControls();
    // Shows the set and checks its menu item.
    void chooseSet(ButtonSets::Set set);
    void load();
    void musa();
    void aloitus();
    void timer1Tick();
    void painallus(int n);
    // True when the result entered the table, which was then saved.
    bool loppu(const TurnCycle::GameOver &over);
    // `justSaved`: the table was saved a moment ago and needs no save again.
    void end(Ending how, bool justSaved = false);

    Form1Services m_services;
    Form1Layout m_layout;
    FormTimer *m_timer1 = nullptr;
    InputHold m_hold;
    PendingInput m_pending;
    DigitKeys m_digits;
    BusyTime m_busy;
    ButtonSets m_sets;
    TurnCycle m_turns;
    HighScoreKeeper m_highScores;
    bool m_ending = false;
    bool m_quietEnd = false;
};
