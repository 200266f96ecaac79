#pragma once

#include "buttonsets.h"

class PictureBox;
class QAction;
class QLabel;
class QMainWindow;

// The game window's controls and menus as they were laid out, with a typed
// handle for each one the window answers or changes. Every control carries
// its name from the layout as its object name: tests and tools find it by
// that.
struct Form1Layout
{
    ButtonSets::Boxes sets; // the twelve buttons and their picture holders
    PictureBox *parhaat = nullptr;
    QLabel *pisteotsikko = nullptr;
    QLabel *pistelukema = nullptr;
    struct MenuItems
    {
        QAction *aloita = nullptr;
        QAction *parhaat = nullptr;
        QAction *lopeta = nullptr;
        // The set items, grouped so that one is checked.
        QAction *squares = nullptr;     // M_Tavalliset
        QAction *band = nullptr;        // M_Rimpula
        QAction *politicians = nullptr; // M_Poliitikot
        QAction *setItem(ButtonSets::Set set) const;
    } menu;

    // Lays the controls out on a black client area, the hidden ones included.
    static Form1Layout createControls(QMainWindow &window);
    // Fills the window's menu bar; the three set items form one group.
    void createMenus(QMainWindow &window);
};
