#include "gamewindowkind.h"

#include "x11connection.h"

#include <QWidget>

#include <vector>

namespace {

std::vector<xcb_atom_t> atoms(xcb_connection_t *c, std::initializer_list<const char *> names)
{
    std::vector<xcb_atom_t> list;
    for (const char *name : names) {
        const xcb_atom_t a = X11Connection::atom(c, name);
        if (a != XCB_ATOM_NONE)
            list.push_back(a);
    }
    return list;
}

void setAtoms(xcb_connection_t *c, xcb_window_t id, uint8_t mode, const char *property,
              const std::vector<xcb_atom_t> &list)
{
    xcb_change_property(c, mode, id, X11Connection::atom(c, property), XCB_ATOM_ATOM, 32,
                        uint32_t(list.size()), list.data());
}

} // namespace

void GameWindowKind::tellWindowManager(QWidget *window)
{
    xcb_connection_t *c = X11Connection::get();
    if (!c)
        return;
    const auto id = xcb_window_t(window->winId());
    setAtoms(c, id, XCB_PROP_MODE_REPLACE, "_NET_WM_WINDOW_TYPE",
             atoms(c, {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_DIALOG"}));
    // On a window not yet mapped the property itself is the request; Qt
    // merges its own states into it when it maps the window.
    setAtoms(c, id, XCB_PROP_MODE_APPEND, "_NET_WM_STATE",
             atoms(c, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}));
    xcb_flush(c);
}
