#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// Where a window goes so that the player sees all of it: the place it asks
// for where that lies wholly inside one screen's available area, otherwise
// the nearest place that does.
class WindowPlace
{
public:
    // `wanted` is the window's frame at the place it asks for. Among the
    // areas that can hold it whole, the one needing the shortest move wins;
    // where none can, the window's top-left corner goes to the nearest
    // area's, so that its menu bar at least can be seen.
    static QPoint nearest(const QRect &wanted, const QList<QRect> &areas);
    // The same over the available areas of the screens the application has.
    static QPoint onScreens(const QRect &wanted);
};
