#pragma once

#include <QRect>

// Layout positions and moves are kept in twips; this is the one place that
// turns them into pixels.
namespace Twips {
constexpr int PerPixel = 15;

constexpr int toPixels(int twips)
{
    // Floor, so a box moving one twip at a time changes pixel every 15 steps
    // in both directions, also above the top edge.
    return twips >= 0 ? twips / PerPixel : -((-twips + PerPixel - 1) / PerPixel);
}

constexpr int fromPixels(int pixels)
{
    return pixels * PerPixel;
}

inline QRect toPixels(int left, int top, int width, int height)
{
    return {toPixels(left), toPixels(top), toPixels(width), toPixels(height)};
}
} // namespace Twips
