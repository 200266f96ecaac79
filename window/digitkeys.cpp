/*
 * Tells which of the digit keys 1-4 a key press is. The constructor hooks a native event filter
 * into the application, and the filter only marks the cached keymap stale when XKB reports a new
 * keyboard or a changed map. digit() asks keymap() for a map: a keymap given by tests wins,
 * otherwise the server's map is rebuilt with xkbcommon on the first key after it went stale.
 * Without any map it falls back to Qt's own key code. The object owns its xkb context and the X11
 * keymap, and releases both when destroyed.
 */
#include "digitkeys.h"

#include "x11connection.h"

#include <QCoreApplication>
#include <QKeyEvent>

// The XKB protocol header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

DigitKeys::DigitKeys(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

// The filter is removed only while the application still exists; the keymap is released before the
// context it was made in.
DigitKeys::~DigitKeys()
{
    if (auto *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    forgetKeymap();
    xkb_context_unref(m_context);
}

void DigitKeys::useKeymap(xkb_keymap *keymap)
{
    m_given = keymap;
}

// Every level of the key is searched in order, and the first keysym in 1..4 wins, so Shift+1
// giving "!" still counts as 1.
int DigitKeys::digitOn(xkb_keymap *keymap, quint32 code, quint32 layout)
{
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, code);
    if (layouts == 0)
        return 0;
    // With two layouts on the key, layout 3 becomes 3 % 2 = 1.
    layout %= layouts;
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, code, layout);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
        const xkb_keysym_t *syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, code, layout, level, &syms);
        for (int i = 0; i < count; ++i) {
            // The keysyms for 1 to 4 are consecutive, so XKB_KEY_3 - XKB_KEY_0 gives 3.
            if (syms[i] >= XKB_KEY_1 && syms[i] <= XKB_KEY_4)
                return int(syms[i] - XKB_KEY_0);
        }
    }
    return 0;
}

int DigitKeys::digit(const QKeyEvent *event)
{
    if (event->modifiers() & Qt::KeypadModifier)
        return 0;
    if (xkb_keymap *map = keymap()) {
        // X11 key events carry the active layout (the XKB group) in bits 13
        // and 14 of their state.
        const quint32 layout = (event->nativeModifiers() >> 13) & 3;
        return digitOn(map, event->nativeScanCode(), layout);
    }
    // Reached only where no keymap could be read.
    if (event->key() >= Qt::Key_1 && event->key() <= Qt::Key_4)
        return event->key() - Qt::Key_0;
    return 0;
}

// m_stale is cleared even when the read below fails, so a failure is not tried again until an XKB
// event marks the map stale once more.
xkb_keymap *DigitKeys::keymap()
{
    if (m_given)
        return m_given;
    if (!m_stale)
        return m_x11Keymap;
    forgetKeymap();
    m_stale = false;
    xcb_connection_t *c = X11Connection::get();
    if (!c)
        return nullptr;
    if (!m_context)
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!m_context || !xkb_x11_setup_xkb_extension(
                          c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    // Records the XKB event base for the filter; -1 when the extension is absent makes the filter
    // ignore every event.
    if (const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(c, &xcb_xkb_id))
        m_xkbEvents = xkb->present ? xkb->first_event : -1;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (device >= 0)
        m_x11Keymap =
            xkb_x11_keymap_new_from_device(m_context, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    return m_x11Keymap;
}

void DigitKeys::forgetKeymap()
{
    xkb_keymap_unref(m_x11Keymap);
    m_x11Keymap = nullptr;
}

bool DigitKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // Qt asks the server for these events; the keymap is read again at the
    // next key, as Qt reads its own.
    if (m_xkbEvents < 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The mask drops the bit that marks an event as sent by another client.
    if ((event->response_type & 0x7f) != m_xkbEvents)
        return false;
    // XKB events carry their own subtype in the second byte, which the generic event calls pad0.
    const uint8_t xkbType = event->pad0;
    if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY)
        m_stale = true;
    // Always false, so Qt still handles the event and rereads its own keymap.
    return false;
}
