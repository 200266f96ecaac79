#include "turncycle.h"

#include "turnview.h"

#include <chrono>
#include <random>

TurnCycle::TurnCycle(TurnView &view, Draw draw)
    : m_view(view), m_draw(draw ? std::move(draw) : Draw(&TurnCycle::clockDraw))
{
}

void TurnCycle::aloitus()
{
    m_view.hideHighScores();
    m_view.showScoreLabels();
    m_view.setTimerEnabled(true);
    m_view.setScoreCaption(QStringLiteral("0"));
    m_viive = StartDelay;
    m_pisteet = 0;
    m_osui = true;
}

std::optional<int> TurnCycle::tick()
{
    if (m_ended)
        return std::nullopt;
    m_viive -= DelayStep;
    if (m_viive == 0) {
        m_ended = true;
        m_view.endProgram();
        return std::nullopt;
    }
    m_view.setScoreCaption(pisteetText());
    arvonta();
    popProcedure();
    return m_viive;
}

void TurnCycle::popProcedure()
{
    // A missed turn is judged here, before anything pops; the game then has
    // no target, so nothing pops in this tick.
    if (!m_osui)
        loppu();
    if (m_oikea != 0)
        m_view.pop(m_oikea);
    m_osui = false;
}

void TurnCycle::painallus(int n)
{
    if (m_oikea == n) {
        m_pisteet = pisteet() + 1;
        m_osui = true;
    } else {
        loppu();
    }
}

void TurnCycle::loppu()
{
    m_view.setTimerEnabled(false);
    m_view.showScoreMessage(QStringLiteral("Pisteesi: ") + pisteetText());
    m_view.offerScore(pisteet());
    m_pisteet = 0;
    m_oikea = 0;
}

QString TurnCycle::pisteetText() const
{
    return m_pisteet ? QString::number(*m_pisteet) : QString();
}

void TurnCycle::arvonta()
{
    m_oikea = m_draw();
}

int TurnCycle::clockDraw()
{
    static std::mt19937_64 engine{std::random_device{}()};
    // Re-seeding from the clock alone would repeat targets within one clock
    // tick; folding the clock into the running state keeps draws uniform.
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    engine.seed(engine() ^ static_cast<std::uint64_t>(now));
    return std::uniform_int_distribution<int>(1, 4)(engine);
}
