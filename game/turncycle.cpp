#include "turncycle.h"

#include <chrono>
#include <random>

TurnCycle::TurnCycle(Draw draw) : m_draw(draw ? std::move(draw) : Draw(&TurnCycle::clockDraw)) {}

void TurnCycle::aloitus()
{
    m_viive = StartDelay;
    m_pisteet = 0;
    m_osui = true;
}

std::optional<TurnCycle::Turn> TurnCycle::tick()
{
    if (m_ended)
        return std::nullopt;
    m_viive -= DelayStep;
    Turn turn;
    turn.score = m_pisteet;
    if (m_viive == 0) {
        // The pace can go no faster. Ending the program here without a word
        // would throw away the best result a game can reach, so the game
        // ends as any game ends, and the program after it. The last target
        // is not judged: a miss would end the game with the same score.
        m_ended = true;
        turn.gameOver = loppu();
        turn.last = true;
        return turn;
    }
    arvonta();
    // A missed turn is judged before anything pops; the game then has no
    // target, so nothing pops in this tick.
    turn.gameOver = missCheck();
    turn.target = m_oikea;
    m_osui = false;
    turn.pause = m_viive;
    return turn;
}

std::optional<TurnCycle::GameOver> TurnCycle::missCheck()
{
    if (m_osui)
        return std::nullopt;
    return loppu();
}

std::optional<TurnCycle::GameOver> TurnCycle::painallus(int n)
{
    if (m_oikea == n) {
        m_pisteet = pisteet() + 1;
        m_osui = true;
        return std::nullopt;
    }
    return loppu();
}

TurnCycle::GameOver TurnCycle::loppu()
{
    GameOver over{m_pisteet};
    m_pisteet = 0;
    m_oikea = 0;
    return over;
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
