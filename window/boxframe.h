#pragma once

#include <QMargins>

#include <optional>

class QWidget;

// The frame a window manager draws around the game's boxes, learnt before
// any box shows. A box placed by its inside alone stands half a title bar
// off the middle of the game, and the frame of a box is not known until the
// box is on the screen. X11 only; elsewhere nothing is known.
class BoxFrame
{
public:
    // Asks the window manager, through an unmapped stand-in typed as the
    // boxes are (a dialog of the game window), what frame it would draw.
    // The answer comes later; asking waits for nothing.
    static void ask(QWidget *game);
    // The frame's width on each side in the box's pixels, once the window
    // manager has answered. Where it has not, asks again: a window manager
    // may have started since.
    static std::optional<QMargins> extents(QWidget *box);
};
