/*
 * Hands out Qt's own XCB connection only on the xcb platform, and interns atom names over it with
 * one blocking round trip per call.
 */
#include "x11connection.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

xcb_connection_t *X11Connection::get()
{
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers for X11 too, without a connection.
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return x11->connection();
}

xcb_atom_t X11Connection::atom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    // A failed request gives a null reply.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // XCB replies come from malloc, so they are released with free, which ignores null.
    std::free(reply);
    return a;
}
