#include "inputhold.h"

#include <QCoreApplication>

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

bool InputHold::eventFilter(QObject *receiver, QEvent *event)
{
    if (!m_holding || m_delivering || !isInput(event->type()))
        return QObject::eventFilter(receiver, event);
    m_held.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
    return true;
}
