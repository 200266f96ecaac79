#pragma once

#include <xcb/xcb.h>

// The program's own connection to the X server, for what Qt has no API for.
class X11Connection
{
public:
    // Null off X11.
    static xcb_connection_t *get();
    // XCB_ATOM_NONE where the server gives none.
    static xcb_atom_t atom(xcb_connection_t *c, const char *name);
};
