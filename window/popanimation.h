#pragma once

#include "pace.h"

#include <QtGlobal>
#include <vector>

class PictureBox;

// What one tick does to the buttons, as a script of counted steps: one-twip
// moves, picture swaps, jumps and empty loops. The script is laid out on a
// time line by a Pace, and advanceTo() puts every box where the steps done by
// then leave it, so a pop plays out smoothly instead of all at once.
class PopAnimation
{
public:
    // `dir` is -1 (up) or +1 (down); each step moves the box one twip.
    void move(PictureBox *box, int dir, int steps);
    void jump(PictureBox *box, int dy);
    void setPicture(PictureBox *box, const PictureBox *source);
    void pause(qint64 iterations);

    qint64 durationNanos(const Pace &pace) const;

    void advanceTo(qint64 elapsedNanos, const Pace &pace);
    void finish();

private:
    struct Op
    {
        enum Kind
        {
            Move,
            Jump,
            Picture,
            Pause
        } kind;
        PictureBox *box = nullptr;
        const PictureBox *source = nullptr;
        qint64 amount = 0; // steps, twips or iterations
        int dir = 0;
    };
    static qint64 opNanos(const Op &op, const Pace &pace);

    std::vector<Op> m_ops;
    size_t m_next = 0;
    qint64 m_opStart = 0;   // when the current op began, in ns
    qint64 m_stepsDone = 0; // steps of the current move already applied
};
