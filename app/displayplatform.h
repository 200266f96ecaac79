#pragma once

#include <string>

// Picks where the window opens before Qt starts. The game needs its window at
// a fixed place on the screen, which only X11 gives (XWayland included), so an
// answering X display wins over native Wayland; Wayland is the fallback when
// there is no X server. A platform the player names in QT_QPA_PLATFORM or with
// -platform is always kept.
class DisplayPlatform
{
public:
    // Sets QT_QPA_PLATFORM when the player has not. Returns false, with a
    // one-line reason in *problem, when no display can be reached: Qt would
    // otherwise abort with a message about reinstalling.
    static bool choose(int argc, char **argv, std::string *problem);
};
