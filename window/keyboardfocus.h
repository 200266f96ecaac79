#pragma once

class QWidget;

// Brings a shown top-level window to the front and gives it the keyboard on the player's own
// request (a second start of the game), even when another window has taken the keyboard since
// the game last heard from the X server.
void takeKeyboard(QWidget *window);
