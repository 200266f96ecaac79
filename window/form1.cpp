#include "form1.h"

#include "dialogs.h"
#include "gamewindowkind.h"
#include "musiccontrol.h"
#include "picturebox.h"
#include "windowplace.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

namespace {
// A score as the label and the box say it; no score says nothing.
QString scoreText(std::optional<int> score)
{
    return score ? QString::number(*score) : QString();
}
} // namespace

Form1::Form1(const Form1Services &services, QWidget *parent)
    : QMainWindow(parent, GameWindowKind::Flags), m_services(services),
      m_layout(Form1Layout::createControls(*this)), m_pending(*this),
      m_busy(m_hold, services.pace, services.clock), m_sets(m_layout.sets), m_turns(services.draw),
      m_highScores(*this, *m_layout.parhaat, *services.dialogs, services.scoreFile,
                   [this] { return m_ending; })
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kvikkari"));
    setFixedSize(Width, Height);
    // The window has no frame, so its frame is the window itself.
    move(WindowPlace::onScreens(QRect(Position, QSize(Width, Height))));
    setFocusPolicy(Qt::StrongFocus);
    m_layout.createMenus(*this);

    m_timer1 = new FormTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(TurnCycle::TickIntervalMs);
    // Input that reached the window system before the tick was due is
    // judged against the turn it was made in, however late the program
    // comes to read it.
    m_timer1->setBeforeTick(
        [this](std::function<void()> tick) { m_pending.deliverThen(std::move(tick)); });
    connect(m_timer1, &FormTimer::tick, this, &Form1::timer1Tick);
    connectControls();

    load();
}

Form1::~Form1() = default;

QAction *Form1::menuItem(const QString &name) const
{
    return findChild<QAction *>(name);
}

PictureBox *Form1::box(const QString &name) const
{
    return findChild<PictureBox *>(name);
}

void Form1::connectControls()
{
    const ButtonSets::Boxes &b = m_layout.sets;
    for (size_t i = 0; i < 4; ++i) {
        const int n = int(i) + 1;
        for (PictureBox *button : {b.squares[i], b.politicians[i], b.band[i]})
            connect(button, &PictureBox::clicked, this, [this, n] { painallus(n); });
    }
    connect(m_layout.parhaat, &PictureBox::clicked, this, [this] { m_highScores.hide(); });

    const Form1Layout::MenuItems &menu = m_layout.menu;
    connect(menu.aloita, &QAction::triggered, this, &Form1::aloitus);
    connect(menu.parhaat, &QAction::triggered, this, [this] { m_highScores.show(); });
    connect(menu.lopeta, &QAction::triggered, this, [this] { end(Ending::Player); });
    for (const ButtonSets::Set set :
         {ButtonSets::Set::Squares, ButtonSets::Set::Politicians, ButtonSets::Set::Band})
        connect(menu.setItem(set), &QAction::triggered, this, [this, set] { chooseSet(set); });
}

void Form1::chooseSet(ButtonSets::Set set)
{
    // Chosen from the menu, its item is checked already.
    m_layout.menu.setItem(set)->setChecked(true);
    m_sets.choose(set);
}

void Form1::load()
{
    m_highScores.hide();
    m_layout.pistelukema->hide();
    m_layout.pisteotsikko->hide();
    m_timer1->setEnabled(false);
    // A game starts with the ordinary set.
    chooseSet(ButtonSets::Set::Squares);
    m_highScores.load();
    musa();
}

void Form1::musa()
{
    MusicControl *music = m_services.music;
    if (!music)
        return;
    music->setFileName(QLatin1String(MusicControl::TuneFile));
    music->setCommand(MusicControl::Command::Open);
    music->setCommand(MusicControl::Command::Play);
    connect(music, &MusicControl::done, this, [music] {
        music->setCommand(MusicControl::Command::Prev);
        music->setCommand(MusicControl::Command::Play);
    });
}

void Form1::aloitus()
{
    m_highScores.hide();
    m_layout.pistelukema->show();
    m_layout.pisteotsikko->show();
    m_timer1->setEnabled(true);
    m_layout.pistelukema->setText(QStringLiteral("0"));
    m_turns.aloitus();
}

void Form1::timer1Tick()
{
    if (m_ending)
        return;
    const std::optional<TurnCycle::Turn> turn = m_turns.tick();
    if (!turn) {
        end(Ending::LastTick);
        return;
    }
    m_layout.pistelukema->setText(scoreText(turn->score));
    const bool saved = turn->gameOver && loppu(*turn->gameOver);
    // A box shown during the tick may have seen the program end.
    if (m_ending)
        return;
    if (turn->last) {
        end(Ending::LastTick, saved);
        return;
    }
    PopAnimation animation;
    if (turn->target != 0)
        m_sets.pop(turn->target, animation);
    animation.pause(turn->pause);
    m_busy.start(std::move(animation), [this] {
        if (!m_ending)
            m_timer1->release();
    });
}

void Form1::painallus(int n)
{
    // After the game's last tick only its boxes remain before the program
    // ends: a press can start no new game over.
    if (m_turns.ended())
        return;
    if (const std::optional<TurnCycle::GameOver> over = m_turns.painallus(n))
        loppu(*over);
}

bool Form1::loppu(const TurnCycle::GameOver &over)
{
    m_timer1->setEnabled(false);
    if (!m_ending)
        m_services.dialogs->message(this, QStringLiteral("Pisteesi: ") + scoreText(over.score));
    return m_highScores.offer(over.score.value_or(0));
}

void Form1::keyPressEvent(QKeyEvent *event)
{
    if (const int n = m_digits.digit(event)) {
        painallus(n);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void Form1::closeWithoutBoxes()
{
    m_quietEnd = true;
    close();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closed by the window system rather than from the menu, or ended by a
    // signal: the results of this run are kept all the same.
    end(m_quietEnd ? Ending::Signal : Ending::Player);
    event->accept();
}

void Form1::end(Ending how, bool justSaved)
{
    if (m_ending)
        return;
    // Once the program is ending nothing of the game may run behind the box
    // the save may show: no tick, no pop, no score message, and nothing the
    // player typed before the end acts on a closed window.
    m_ending = true;
    m_timer1->setEnabled(false);
    m_pending.cancel();
    m_hold.drop();
    m_busy.stop();
    // A save made a moment ago, as the last game's result entered the table,
    // is not made again: a failed one would only show its box twice.
    if (!justSaved)
        m_highScores.save(how == Ending::Signal ? HighScoreKeeper::OnFailure::Quiet
                                                : HighScoreKeeper::OnFailure::Box);
    if (how != Ending::LastTick && m_services.music)
        m_services.music->setCommand(MusicControl::Command::Close);
    hide();
    emit ended();
}
