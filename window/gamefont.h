#pragma once

#include <QFont>

// The one font of the window, its menus, its labels, the high-score list and
// the boxes. The game names it itself rather than taking the desktop's sans
// serif: the window's layout is fixed to the pixel, and a face of larger
// line height pushes the menu bar down and the list's last row out of the
// window.
class GameFont
{
public:
    // DejaVu Sans, which the game depends on (fonts-dejavu-core).
    static constexpr const char *Family = "DejaVu Sans";
    // The tallest size at which the list's twelve lines fit below the menu
    // bar of the window's fixed height.
    static constexpr int PixelSize = 11;

    static QFont font();
    // Makes it the font of every widget, the menus and boxes included. Where
    // the family is not known to the font database it is read from the file
    // the package installs; false if even that fails.
    static bool install();
};
