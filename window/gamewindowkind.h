#pragma once

#include <Qt>

class QWidget;

// The kind of window the game is, to Qt and to the window manager: a window
// of its own without a frame, kept out of task bars and pagers, yet in
// Alt+Tab where the window manager allows it.
class GameWindowKind
{
public:
    // Not a tool window: one is transient for Qt's hidden leader, and most
    // window managers leave it out of Alt+Tab.
    static constexpr Qt::WindowFlags Flags = Qt::Window | Qt::FramelessWindowHint;

    // What the flags cannot say to an X11 window manager: the window is typed
    // a dialog that skips the task bar and the pager, since openbox drops
    // normal windows that skip the task bar from its switcher but keeps
    // dialogs; KWin keeps both. Qt's KDE override stays first, so KWin still
    // draws no frame. Must run after the flags are set and before the window
    // first shows: the window manager reads both properties at map. Does
    // nothing off X11.
    static void tellWindowManager(QWidget *window);
};
