#pragma once

#include <QtGlobal>

// A fixed pseudo-random sequence, so scattered details (curls, freckles,
// stars) land in the same place on every run and every machine.
class Dice
{
public:
    explicit Dice(quint32 seed) : m_state(seed * 2654435761u + 1) {}
    double next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return double(m_state >> 8) / double(1u << 24);
    }
    double between(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    quint32 m_state;
};
