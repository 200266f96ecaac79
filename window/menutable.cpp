/*
 * Builds a menu bar from a flat list of items, where each item's level gives its depth. An item
 * followed by a deeper one becomes a menu; the others become actions or separators. Every result
 * is collected under its name.
 */
#include "menutable.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <vector>

QHash<QString, QAction *> buildMenus(QMenuBar *bar, std::span<const MenuItem> items)
{
    QHash<QString, QAction *> actions;
    std::vector<QMenu *> open; // open[level] is the menu items of `level + 1` go into
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem &item = items[i];
        const QString name = QString::fromLatin1(item.name);
        const QString caption = QString::fromUtf8(item.caption);
        const bool hasChildren = i + 1 < items.size() && items[i + 1].level > item.level;
        // Cutting the stack to this item's level closes deeper menus. For example, after items at
        // levels 0, 1 and 2, an item at level 1 leaves one open menu and goes into it.
        open.resize(size_t(item.level));

        QAction *action = nullptr;
        if (caption == QLatin1String("-")) {
            action = open.back()->addSeparator();
        } else if (hasChildren) {
            QMenu *menu = item.level == 0 ? bar->addMenu(caption) : open.back()->addMenu(caption);
            menu->setObjectName(name);
            action = menu->menuAction();
            open.push_back(menu);
        } else {
            action = open.back()->addAction(caption);
        }
        action->setObjectName(name);
        if (item.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        action->setCheckable(item.checkable);
        actions.insert(name, action);
    }
    return actions;
}
