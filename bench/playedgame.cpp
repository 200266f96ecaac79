/*
 * Measures one played game. The constructor hooks the form's timer tick and its end signal, and
 * filters paints of the central widget and the four Nappi boxes. start() starts the clock and
 * sends a real F1 press through XTest. Each tick then records its start time and expected length,
 * remembers the target box and its resting y, and presses that box's digit 20 ms later. The paint
 * filter notes the first paint that shows the box moved. figures() turns these records into turn
 * errors, paint delays, CPU share and peak memory.
 */
#include "playedgame.h"

#include "buttonsets.h"
#include "form1probe.h"
#include "gameapp.h"
#include "pace.h"
#include "picturebox.h"
#include "turncycle.h"

#include <QGuiApplication>
#include <QTimer>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/resource.h>

namespace {
constexpr qint64 StepNs = Pace{}.stepNanos;
constexpr qint64 IterationNs = Pace{}.iterationNanos;
constexpr int PopSteps = 2 * ButtonSets::JumpSteps; // up and down again
constexpr qint64 TickNs = qint64(TurnCycle::TickIntervalMs) * 1000000;
} // namespace

PlayedGame::PlayedGame(GameApp &game) : m_game(game)
{
    connect(&Form1Probe(game.form()).timer1(), &FormTimer::tick, this, &PlayedGame::ticked);
    connect(&game.form(), &Form1::ended, this, &PlayedGame::stop);
    // A moved box is often not repainted itself: Qt shifts its pixels and
    // paints only what it uncovered, which is the window's back.
    game.form().centralWidget()->installEventFilter(this);
    for (int n = 1; n <= 4; ++n)
        game.form().box(QStringLiteral("Nappi%1").arg(n))->installEventFilter(this);
}

double PlayedGame::cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void PlayedGame::start()
{
    m_clock.start();
    m_cpuAtStart = cpuSeconds();
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11->display();
    const KeyCode f1 = XKeysymToKeycode(display, XK_F1);
    XTestFakeKeyEvent(display, f1, True, 0);
    XTestFakeKeyEvent(display, f1, False, 0);
    XFlush(display);
}

void PlayedGame::stop()
{
    // A nonzero m_wallNs means the measurement already ended, so a second call, such as the ended
    // signal after an early stop(), keeps the first figures.
    if (m_wallNs != 0)
        return;
    m_cpuAtEnd = cpuSeconds();
    m_wallNs = m_clock.nsecsElapsed();
}

void PlayedGame::press(int digit)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11->display();
    const KeyCode key = XKeysymToKeycode(display, KeySym(XK_0 + digit));
    XTestFakeKeyEvent(display, key, True, 0);
    XTestFakeKeyEvent(display, key, False, 0);
    XFlush(display);
}

void PlayedGame::ticked()
{
    const qint64 now = m_clock.nsecsElapsed();
    const TurnCycle &turns = Form1Probe(m_game.form()).turns();
    m_tickNs.push_back(now);
    // The expected turn lasts at least one timer interval, and longer when the pop's up-and-down
    // steps plus viive() iterations take more time than that.
    m_expectedNs.push_back(std::max(TickNs, PopSteps * StepNs + turns.viive() * IterationNs));
    const int target = turns.oikea();
    // With no target to press, only the tick's timing is recorded.
    if (target < 1)
        return;
    m_popping = m_game.form().box(QStringLiteral("Nappi%1").arg(target));
    m_restingY = m_popping->y();
    // The press lands while the pop still runs, so it waits for the tick.
    QTimer::singleShot(20, this, [this, target] { press(target); });
}

bool PlayedGame::eventFilter(QObject *watched, QEvent *event)
{
    // Counts only a paint while the box is off its resting y, on the box itself or on its parent,
    // which Qt may repaint instead. Clearing m_popping keeps one figure per pop. Returning false
    // lets every paint go through.
    if (event->type() == QEvent::Paint && m_popping && m_popping->y() != m_restingY &&
        (watched == m_popping || watched == m_popping->parent())) {
        m_paintMs.push_back(double(m_clock.nsecsElapsed() - m_tickNs.back()) / 1e6);
        m_popping = nullptr;
    }
    return false;
}

PlayedGame::Figures PlayedGame::figures() const
{
    Figures f;
    // The last tick ends the program, so it has no length of its own.
    for (size_t i = 0; i + 1 < m_tickNs.size(); ++i)
        f.turnErrorMs.push_back(double(m_tickNs[i + 1] - m_tickNs[i] - m_expectedNs[i]) / 1e6);
    f.popPaintMs = m_paintMs;
    f.wallSeconds = double(m_wallNs) / 1e9;
    // A game never stopped has wallSeconds 0, so its share is 0. For example, 2.5 s of processor
    // time over 10 s gives 0.25.
    f.cpuShare = f.wallSeconds > 0 ? (m_cpuAtEnd - m_cpuAtStart) / f.wallSeconds : 0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    f.peakRssKb = u.ru_maxrss;
    return f;
}
