#include "x11keyboardhandover.h"

#include "x11connection.h"

#include <QWidget>

// Qt stamps its focus request with the time of the last X event it saw, and the server ignores a
// request older than the last focus change. The player has just asked for the game, so the
// requests here are made for the current time.
void X11KeyboardHandover::takeKeyboard(QWidget *window)
{
    xcb_connection_t *connection = X11Connection::get();
    if (!connection)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return;

    // A window manager takes this as a pager's request (source 2), which is what a second start
    // is: the player's own choice, not a window pushing itself forward.
    const xcb_atom_t activeWindow = X11Connection::atom(connection, "_NET_ACTIVE_WINDOW");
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
