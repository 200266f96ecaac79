#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>

// While a tick is busy, the player's input must wait and then be handled in
// the order it came, judged against that tick's target. Installed on the
// application, this holds copies of input events (clicks, keys, shortcuts
// such as F1 and the menu access keys) and sends them on when released.
//
// A modal box that opens while input still waits (the score box of a press
// that ended the game) blocks the window the input was meant for. What waits
// then goes where the window system sends input for a blocked window: keys to
// the box, which has the keyboard; clicks and the rest nowhere.
class InputHold : public QObject
{
    Q_OBJECT
public:
    explicit InputHold(QObject *parent = nullptr);
    ~InputHold() override;

    void hold();
    // Stops holding and delivers what was held, in order of arrival.
    void release();
    // Forgets what is held and not yet delivered: the program is ending.
    void drop() { m_held.clear(); }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    void giveToModalBox();

    struct Held
    {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::deque<Held> m_held;
    bool m_holding = false;
    bool m_delivering = false;
};
