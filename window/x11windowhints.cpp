#include "x11windowhints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

std::vector<xcb_atom_t> atoms(xcb_connection_t *c, std::initializer_list<const char *> names)
{
    std::vector<xcb_atom_t> list;
    for (const char *name : names) {
        const xcb_atom_t a = atom(c, name);
        if (a != XCB_ATOM_NONE)
            list.push_back(a);
    }
    return list;
}

void setAtoms(xcb_connection_t *c, xcb_window_t id, uint8_t mode, const char *property,
              const std::vector<xcb_atom_t> &list)
{
    xcb_change_property(c, mode, id, atom(c, property), XCB_ATOM_ATOM, 32, uint32_t(list.size()),
                        list.data());
}

} // namespace

void X11WindowHints::gameWindow(QWidget *window)
{
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers for X11 too, without a connection.
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb") || !x11->connection())
        return;
    xcb_connection_t *c = x11->connection();
    const auto id = xcb_window_t(window->winId());
    setAtoms(c, id, XCB_PROP_MODE_REPLACE, "_NET_WM_WINDOW_TYPE",
             atoms(c, {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_DIALOG"}));
    // On a window not yet mapped the property itself is the request; Qt
    // merges its own states into it when it maps the window.
    setAtoms(c, id, XCB_PROP_MODE_APPEND, "_NET_WM_STATE",
             atoms(c, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}));
    xcb_flush(c);
}
