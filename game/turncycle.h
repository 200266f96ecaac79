#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class TurnView;

// The turns of a game: draw a target at every tick, score correct presses, end
// the game on a wrong press or a missed turn. The window owns the timer and
// steps these rules; the pause a tick asks for is returned, not waited for.
class TurnCycle
{
public:
    static constexpr int StartDelay = 1000000;
    static constexpr int DelayStep = 5000;
    static constexpr int TickIntervalMs = 50;

    // Draws a target 1..4; injectable so tests can choose the targets.
    using Draw = std::function<int()>;

    explicit TurnCycle(TurnView &view, Draw draw = {});

    // Start a new game (also during one).
    void aloitus();
    // One tick. Returns the busy pause in loop iterations, or nothing when the
    // program has ended.
    std::optional<int> tick();
    // Button or digit key n (1..4) pressed.
    void painallus(int n);
    // End of the game: score message and the high-score table.
    void loppu();

    int oikea() const { return m_oikea; }
    int viive() const { return m_viive; }
    int pisteet() const { return m_pisteet.value_or(0); }
    bool osui() const { return m_osui; }
    bool ended() const { return m_ended; }

    // The score as text; an unset score joins as nothing.
    QString pisteetText() const;

    // Uniform 1..4, stirred with the clock at every draw.
    static int clockDraw();

private:
    void arvonta();
    void popProcedure();

    TurnView &m_view;
    Draw m_draw;
    int m_oikea = 0;
    std::int32_t m_viive = 0;
    std::optional<int> m_pisteet;
    bool m_osui = false;
    bool m_ended = false;
};
