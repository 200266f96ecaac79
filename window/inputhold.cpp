#include "inputhold.h"

#include <QApplication>
#include <QGuiApplication>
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

namespace {

bool isInput(QEvent::Type type)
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

} // namespace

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
    // Handling one event may open a modal box, which then takes what is
    // still held. Input that comes during the delivery is not held: it can
    // only come inside such a box, and belongs to the box. No tick starts
    // meanwhile, since the game's timer waits for the delivery to end;
    // should anything hold input again all the same, the rest stays held.
    while (!m_held.empty() && !m_holding) {
        Held item = std::move(m_held.front());
        m_held.pop_front();
        if (item.receiver)
            QCoreApplication::sendEvent(item.receiver, item.event.get());
    }
    m_delivering = false;
}

void InputHold::giveToModalBox()
{
    QWindow *box = QGuiApplication::modalWindow();
    if (!box)
        return;
    // Posted, the keys reach the box through its own event loop, in the
    // order they came.
    for (Held &item : std::exchange(m_held, {})) {
        const QEvent::Type type = item.event->type();
        if (item.receiver && (type == QEvent::KeyPress || type == QEvent::KeyRelease))
            QCoreApplication::postEvent(box, item.event.release());
    }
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
    // The game's boxes are application-modal: whichever window a box
    // blocks, the held input was meant for one it blocks.
    if (event->type() == QEvent::WindowBlocked && !m_held.empty())
        giveToModalBox();
    if (!m_holding || m_delivering || !isInput(event->type()) || resolvedNow(receiver, event))
        return QObject::eventFilter(receiver, event);
    m_held.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
    return true;
}
