#include "pendinginput.h"

#include "x11connection.h"

#include <QCoreApplication>
#include <QWidget>

#include <cstring>

PendingInput::PendingInput(QWidget &window, QObject *parent) : QObject(parent), m_window(window)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(MarkerTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &PendingInput::markerCame);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

PendingInput::~PendingInput()
{
    if (auto *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

void PendingInput::deliverThen(std::function<void()> then)
{
    cancel();
    xcb_connection_t *c = X11Connection::get();
    if (!c || !m_window.isVisible()) {
        then();
        return;
    }
    if (!m_atom)
        m_atom = X11Connection::atom(c, "_KVIKKARI_PENDING_INPUT");
    if (!m_atom) {
        then();
        return;
    }
    m_then = std::move(then);
    xcb_client_message_event_t marker;
    std::memset(&marker, 0, sizeof marker);
    marker.response_type = XCB_CLIENT_MESSAGE;
    marker.format = 32;
    marker.window = xcb_window_t(m_window.winId());
    marker.type = m_atom;
    marker.data.data32[0] = ++m_serial;
    // With no event mask the server sends it to the window's own client:
    // this program, behind the events it has already queued for it.
    xcb_send_event(c, 0, marker.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&marker));
    xcb_flush(c);
    m_timeout.start();
}

void PendingInput::cancel()
{
    m_then = {};
    m_timeout.stop();
}

bool PendingInput::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_atom)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *marker = reinterpret_cast<const xcb_client_message_event_t *>(event);
    if (marker->type != m_atom)
        return false;
    // The events before the marker have been read, but Qt hands them to the
    // widgets only after this one: go on once they are through.
    const quint32 serial = marker->data.data32[0];
    if (m_then && serial == m_serial) {
        m_timeout.stop();
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (serial == m_serial)
                    markerCame();
            },
            Qt::QueuedConnection);
    }
    return true;
}

void PendingInput::markerCame()
{
    m_timeout.stop();
    if (auto then = std::exchange(m_then, {}))
        then();
}
