#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// The turns of a game: draw a target at every tick, score correct presses, end
// the game on a wrong press or a missed turn. The window owns the timer, the
// buttons and the boxes: these rules only say what a tick or a press comes
// to, and the window acts on it.
class TurnCycle
{
public:
    static constexpr int StartDelay = 1000000;
    static constexpr int DelayStep = 5000;
    static constexpr int TickIntervalMs = 50;

    // Draws a target 1..4; injectable so tests can choose the targets.
    using Draw = std::function<int()>;

    // A game ended by `Loppu`: the window stops `Timer1`, tells the player
    // the score and offers it to the high-score table.
    struct GameOver
    {
        // None for a press before any game has begun: there is no score to
        // tell, and 0 is offered.
        std::optional<int> score;
        bool operator==(const GameOver &) const = default;
    };

    // What one tick comes to, in the order the window acts on it.
    struct Turn
    {
        std::optional<int> score;         // for the score label, as the tick began
        std::optional<GameOver> gameOver; // the last target was missed
        int target = 0;                   // the button to pop; 0 pops nothing
        int pause = 0;                    // the busy pause, in loop iterations
        // The game's last tick: the game is over as any game ends (its score
        // shown and offered to the table), and then the program ends.
        bool last = false;
        bool operator==(const Turn &) const = default;
    };

    explicit TurnCycle(Draw draw = {});

    // Start a new game (also during one). The window shows the score labels,
    // with "0", and starts the timer.
    void aloitus();
    // One tick. The game's last tick ends the game, with no target and no
    // pause, and marks the turn as the last; every tick after it is nothing.
    std::optional<Turn> tick();
    // Button or digit key n (1..4) pressed; a wrong one ends the game.
    std::optional<GameOver> painallus(int n);

    int oikea() const { return m_oikea; }
    int viive() const { return m_viive; }
    int pisteet() const { return m_pisteet.value_or(0); }
    bool osui() const { return m_osui; }
    bool ended() const { return m_ended; }

    // Uniform 1..4, stirred with the clock at every draw.
    static int clockDraw();

private:
    void arvonta();
    std::optional<GameOver> missCheck();
    GameOver loppu();

    Draw m_draw;
    int m_oikea = 0;
    std::int32_t m_viive = 0;
    std::optional<int> m_pisteet;
    bool m_osui = false;
    bool m_ended = false;
};
