#pragma once

class QWidget;

// Requests to the X server that Qt has no API for.
class X11WindowHints
{
public:
    // Gives a shown window the keyboard on the player's own request (a
    // second start of the game), even when another window has taken it
    // since the game last heard from the X server. Does nothing off X11.
    static void takeKeyboard(QWidget *window);
};
