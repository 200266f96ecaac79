#pragma once

class BusyTime;
class Form1;
class FormTimer;
class TurnCycle;
struct xkb_keymap;

// The game window's test seam, for the tests, the stand-in game of the
// real-window tests and the benchmark. It shows the game behind the window
// read-only, and takes the few steps that stand in for waiting (a tick now,
// the busy time brought up to the window's injected clock) or for the
// player's hand (a button pressed, a keymap of the test's own). The program
// itself never uses it.
class Form1Probe
{
public:
    explicit Form1Probe(Form1 &form) : m_form(form) {}

    const TurnCycle &turns() const;
    // Its tick signal comes after the window's own handler has run.
    const FormTimer &timer1() const;
    const BusyTime &busyTime() const;

    // Ticks now if a tick may run, without waiting for the interval.
    bool tickNow() const;
    // Brings the pop and the pause up to the window's clock, as a frame does.
    void catchUp() const;
    // Button n (1..4) pressed, as its click or its digit key presses it.
    void press(int n) const;
    // Judges digit keys by this keymap instead of the window system's; the
    // caller keeps it.
    void useKeymap(xkb_keymap *keymap) const;

private:
    Form1 &m_form;
};
