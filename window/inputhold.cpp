#include "inputhold.h"

#include <QApplication>
#include <QWindow>

InputHold::InputHold(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

InputHold::~InputHold()
{
    if (auto *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool InputHold::isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    // Held too, so that whoever watches the keys (the menu bar's Alt
    // handling) sees them in the order they were typed.
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

void InputHold::hold()
{
    m_holding = true;
}

void InputHold::release()
{
    m_holding = false;
    if (m_delivering)
        return;
    m_delivering = true;
    // Handling one event may open a modal box; later events wait behind it,
    // and anything held again meanwhile joins the end of the queue.
    for (size_t i = 0; i < m_held.size() && !m_holding; ++i) {
        Held item = std::move(m_held[i]);
        if (item.receiver)
            QCoreApplication::sendEvent(item.receiver, item.event.get());
    }
    if (m_holding) {
        // A tick started while delivering: keep the rest, in order.
        std::erase_if(m_held, [](const Held &h) { return !h.event; });
    } else {
        m_held.clear();
    }
    m_delivering = false;
}

// A click from the window system comes to the top-level window first, which
// then looks up the widget under the pointer. That must happen now, while the
// buttons stand where the player saw them, not after the pop has moved them:
// the window's press, release and double-click go on at once, and the copy
// that the widget under the pointer receives, in its own coordinates, is held.
// Popups (the open menus) decide where a click goes in their own way, so
// their clicks are held whole.
static bool resolvedNow(const QObject *receiver, const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return false;
    }
    if (!receiver->isWindowType() || !receiver->inherits("QWidgetWindow"))
        return false;
    if (static_cast<const QWindow *>(receiver)->type() == Qt::Popup)
        return false;
    return !QApplication::activePopupWidget();
}

bool InputHold::eventFilter(QObject *receiver, QEvent *event)
{
    if (!m_holding || m_delivering || !isInput(event->type()) || resolvedNow(receiver, event))
        return QObject::eventFilter(receiver, event);
    m_held.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
    return true;
}
