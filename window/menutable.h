#pragma once

#include <QHash>
#include <QString>
#include <span>

class QAction;
class QMenuBar;

// One row of a menu bar description. Level 0 items are the menus of the bar,
// level 1 their items; an item followed by deeper items opens a submenu.
struct MenuItem
{
    const char *name;    // object name, e.g. "M_Aloita"
    const char *caption; // "&" marks the access key; "-" is a separator
    int level;
    const char *shortcut = nullptr;
    bool checkable = false; // shows a check mark when checked; starts unchecked
};

// Builds the bar from the table; returns every item's action by name.
QHash<QString, QAction *> buildMenus(QMenuBar *bar, std::span<const MenuItem> items);
