/*
 * Turns a requested window frame into a top-left corner: each non-empty area gives a clamped
 * corner through intoRange, and nearest keeps the best candidate.
 */
#include "windowplace.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace {

// The smallest move along one axis that brings [start, start + length) into
// [low, low + room); a span longer than the room starts where the room does.
int intoRange(int start, int length, int low, int room)
{
    if (length >= room)
        return low;
    // For example, start 900, length 300, low 0 and room 1024 clamp to 724, so the span ends at
    // the room's edge.
    return std::clamp(start, low, low + room - length);
}

} // namespace

QPoint WindowPlace::nearest(const QRect &wanted, const QList<QRect> &areas)
{
    QPoint best = wanted.topLeft();
    bool bestHolds = false;
    // 64-bit, so squared pixel moves cannot overflow.
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QRect &area : areas) {
        if (area.isEmpty())
            continue;
        if (area.contains(wanted))
            return wanted.topLeft();
        const QPoint place(intoRange(wanted.x(), wanted.width(), area.x(), area.width()),
                           intoRange(wanted.y(), wanted.height(), area.y(), area.height()));
        const bool holds = wanted.width() <= area.width() && wanted.height() <= area.height();
        const qint64 dx = place.x() - wanted.x(), dy = place.y() - wanted.y();
        const qint64 distance = dx * dx + dy * dy;
        // An area that holds the whole frame beats any that does not; between equals the shorter
        // move wins, and a tie keeps the earlier area.
        if ((holds && !bestHolds) || (holds == bestHolds && distance < bestDistance)) {
            best = place;
            bestHolds = holds;
            bestDistance = distance;
        }
    }
    return best;
}

QPoint WindowPlace::onScreens(const QRect &wanted)
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return nearest(wanted, areas);
}
