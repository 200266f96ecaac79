#pragma once

class QWidget;

// Hands the keyboard to the game's window on X11 when the player asks for the game again: Qt
// has no API for a focus request made on the player's behalf.
class X11KeyboardHandover
{
public:
    // Gives a shown window the keyboard on the player's own request (a
    // second start of the game), even when another window has taken it
    // since the game last heard from the X server. Does nothing off X11.
    static void takeKeyboard(QWidget *window);
};
