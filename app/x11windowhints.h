#pragma once

class QWidget;

// Hints Qt has no API for, set straight on the X window.
class X11WindowHints
{
public:
    // Keeps the window out of task bars and pagers, yet in Alt+Tab where the
    // window manager allows it: the window is typed a dialog, since openbox
    // drops normal windows that skip the task bar from its switcher but keeps
    // dialogs; KWin keeps both. Qt's KDE override stays first, so KWin still
    // draws no frame. Must run after the window flags are set and before the
    // window first shows: the window manager reads both properties at map.
    // Does nothing off X11.
    static void gameWindow(QWidget *window);
    // Gives a shown window the keyboard on the player's own request (a
    // second start of the game), even when another window has taken it
    // since the game last heard from the X server. Does nothing off X11.
    static void takeKeyboard(QWidget *window);
};
