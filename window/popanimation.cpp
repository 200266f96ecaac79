/*
 * Records a tick's button moves as a queue of ops and plays them against elapsed time. The ops run
 * in the order they were added. advanceTo() applies each op whose time has come and keeps its
 * place between calls in m_next, m_opStart and m_stepsDone, so no step is applied twice.
 */
#include "popanimation.h"

#include "picturebox.h"

#include <limits>

void PopAnimation::move(PictureBox *box, int dir, int steps)
{
    m_ops.push_back({Op::Move, box, nullptr, steps, dir});
}

void PopAnimation::jump(PictureBox *box, int dy)
{
    m_ops.push_back({Op::Jump, box, nullptr, dy, 0});
}

void PopAnimation::setPicture(PictureBox *box, const PictureBox *source)
{
    m_ops.push_back({Op::Picture, box, source, 0, 0});
}

void PopAnimation::pause(qint64 iterations)
{
    m_ops.push_back({Op::Pause, nullptr, nullptr, iterations, 0});
}

// Only moves and pauses take time. Jumps and picture swaps last zero, so they apply as soon as the
// op before them ends.
qint64 PopAnimation::opNanos(const Op &op, const Pace &pace)
{
    switch (op.kind) {
    case Op::Move:
        return op.amount * pace.stepNanos;
    case Op::Pause:
        return op.amount * pace.iterationNanos;
    default:
        return 0;
    }
}

qint64 PopAnimation::durationNanos(const Pace &pace) const
{
    qint64 total = 0;
    for (const Op &op : m_ops)
        total += opNanos(op, pace);
    return total;
}

void PopAnimation::advanceTo(qint64 elapsedNanos, const Pace &pace)
{
    while (m_next < m_ops.size()) {
        const Op &op = m_ops[m_next];
        const qint64 length = opNanos(op, pace);
        const bool done = elapsedNanos >= m_opStart + length;
        switch (op.kind) {
        case Op::Move: {
            // For example, with stepNanos 500000 and 1.2 ms into the move, 2 steps are due, and
            // only those beyond m_stepsDone move the box. A finished op never divides, which keeps
            // a zero stepNanos harmless.
            const qint64 due = done ? op.amount : (elapsedNanos - m_opStart) / pace.stepNanos;
            if (due > m_stepsDone) {
                op.box->setTop(op.box->top() + op.dir * int(due - m_stepsDone));
                m_stepsDone = due;
            }
            break;
        }
        case Op::Jump:
            op.box->setTop(op.box->top() + int(op.amount));
            break;
        case Op::Picture:
            op.box->setPicture(op.source->picture());
            break;
        case Op::Pause:
            break;
        }
        // An unfinished op ends this call. The next call picks it up again.
        if (!done)
            return;
        m_opStart += length;
        m_stepsDone = 0;
        ++m_next;
    }
}

void PopAnimation::finish()
{
    // Any time far past every op's end makes each remaining op finish at once.
    advanceTo(std::numeric_limits<qint64>::max() / 2, Pace{});
}
