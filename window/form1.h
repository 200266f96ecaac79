#pragma once

#include "busytime.h"
#include "buttonsets.h"
#include "formtimer.h"
#include "highscorefile.h"
#include "highscoresync.h"
#include "highscoretable.h"
#include "inputhold.h"
#include "modaldialogs.h"
#include "turncycle.h"
#include "turnview.h"

#include <QHash>
#include <QMainWindow>

class MusicControl;
class PictureBox;
class QAction;
class QLabel;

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
class Form1 : public QMainWindow, private TurnView
{
    Q_OBJECT
public:
    static constexpr int Width = 454;
    static constexpr int Height = 276;
    static constexpr QPoint Position{150, 130};

    explicit Form1(const Form1Services &services, QWidget *parent = nullptr);
    ~Form1() override;

    TurnCycle &turns() { return m_turns; }
    FormTimer *timer1() { return m_timer1; }
    BusyTime &busyTime() { return m_busy; }
    const ButtonSets &buttonSets() const { return m_sets; }
    QAction *menuItem(const QString &name) const { return m_menu.value(name); }
    const HighScoreTable &highScores() const { return m_table; }
    PictureBox *box(const QString &name) const;

    // The player chooses "&Lopeta".
    void quit();
    // Ended from outside, by a shutdown, a logout or a closed terminal: as
    // the window system's close, but no box may hold the end up.
    void closeWithoutBoxes();

signals:
    // The program has ended (the window is gone); the event loop should stop.
    void ended();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    ButtonSets::Boxes createControls();
    void createMenus();
    void load();
    void musa();
    void timer1Tick();
    void showHighScores();
    // A failure is shown in a box, or, when the program is ending, told on standard error.
    void saveHighScores(bool boxOnFailure = true);
    void stopGame();
    void endProgramNow();

    // TurnView
    void hideHighScores() override;
    void showScoreLabels() override;
    void setTimerEnabled(bool enabled) override;
    void setScoreCaption(const QString &caption) override;
    void showScoreMessage(const QString &text) override;
    void offerScore(int score) override;
    void pop(int target) override;
    void endProgram() override;

    Form1Services m_services;
    QHash<QString, PictureBox *> m_boxes; // by object name, for box()
    QHash<QString, QAction *> m_menu;     // by object name, for menuItem()
    // The menu items the window answers.
    struct MenuItems
    {
        QAction *aloita = nullptr;
        QAction *parhaat = nullptr;
        QAction *lopeta = nullptr;
        QAction *tavalliset = nullptr;
        QAction *rimpula = nullptr;
        QAction *poliitikot = nullptr;
    } m_items;
    PictureBox *m_parhaat = nullptr;
    QLabel *m_pistelukema = nullptr;
    QLabel *m_pisteotsikko = nullptr;
    FormTimer *m_timer1 = nullptr;
    InputHold m_hold;
    BusyTime m_busy;
    PopAnimation *m_tickAnimation = nullptr; // the pop being scripted by the running tick
    ButtonSets m_sets;
    TurnCycle m_turns;
    HighScoreTable m_table;
    HighScoreFile m_scoreFile;
    HighScoreSync m_scoreSync;
    bool m_ending = false;
    bool m_quietEnd = false;
};
