#pragma once

#include <QByteArrayView>

class QWidget;

// On Wayland a window takes the keyboard from another only with an activation token: a leave the
// compositor gave the program the player just started. A second start passes its token on, and
// the game's window comes forward with it.
class WaylandActivation
{
public:
    // Asks for the shown window to be made active; on Wayland with the token, when there is one.
    // Without one the request is Qt's own, which a compositor may refuse.
    static void activate(QWidget *window, QByteArrayView token);
};
