#include "boxframe.h"

#include "x11connection.h"

#include <QWidget>

#include <cstdlib>

namespace {

xcb_window_t standIn = XCB_WINDOW_NONE;
xcb_window_t standInRoot = XCB_WINDOW_NONE;

// The window manager answers by setting _NET_FRAME_EXTENTS on the window.
void request(xcb_connection_t *c)
{
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = standIn;
    message.type = X11Connection::atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    if (message.type == XCB_ATOM_NONE)
        return;
    xcb_send_event(c, 0, standInRoot,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

} // namespace

void BoxFrame::ask(QWidget *game)
{
    xcb_connection_t *c = X11Connection::get();
    if (!c || standIn != XCB_WINDOW_NONE)
        return;
    const auto gameId = xcb_window_t(game->window()->winId());
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, gameId), nullptr);
    if (!tree)
        return;
    standInRoot = tree->root;
    std::free(tree);

    standIn = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, standIn, standInRoot, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // What a window manager decorates by: the boxes are Qt dialogs,
    // transient for the game window, and of a fixed size (a window that
    // can be resized may get a handle along its bottom).
    const xcb_atom_t dialog = X11Connection::atom(c, "_NET_WM_WINDOW_TYPE_DIALOG");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn,
                        X11Connection::atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &dialog);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &gameId);
    // WM_NORMAL_HINTS: flags, four obsolete fields, the least size, the
    // largest size, and the rest unset.
    constexpr uint32_t MinSize = 16, MaxSize = 32;
    const uint32_t sizeHints[18] = {MinSize | MaxSize, 0, 0, 0, 0, 1, 1, 1, 1};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
    request(c);
}

std::optional<QMargins> BoxFrame::extents(QWidget *box)
{
    xcb_connection_t *c = X11Connection::get();
    if (!c || standIn == XCB_WINDOW_NONE)
        return std::nullopt;
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        c, 0, standIn, X11Connection::atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    std::optional<QMargins> margins;
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
        xcb_get_property_value_length(reply) == 16) {
        const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        // Left, right, top, bottom, in the screen's pixels.
        const qreal ratio = box->devicePixelRatioF();
        margins = QMargins(qRound(v[0] / ratio), qRound(v[2] / ratio), qRound(v[1] / ratio),
                           qRound(v[3] / ratio));
    }
    std::free(reply);
    if (!margins)
        request(c);
    return margins;
}
