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

// Qt stamps its focus request with the time of the last X event it saw, and the server ignores a
// request older than the last focus change. The player has just asked for the game, so the
// requests here are made for the current time.
void X11WindowHints::takeKeyboard(QWidget *window)
{
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb") || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return;

    // A window manager takes this as a pager's request (source 2), which is what a second start
    // is: the player's own choice, not a window pushing itself forward.
    const xcb_atom_t activeWindow = atom(connection, "_NET_ACTIVE_WINDOW");
    if (activeWindow != XCB_ATOM_NONE) {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = activeWindow;
        message.data.data32[0] = 2;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    }
    // Without a window manager nobody answers that message.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(connection);
}
