#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

// While a tick is busy, the player's input must wait and then be handled in
// the order it came, judged against that tick's target. Installed on the
// application, this holds copies of input events (clicks, keys, shortcuts
// such as F1 and the menu access keys) and sends them on when released.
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

    static bool isInput(QEvent::Type type);

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    struct Held
    {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::vector<Held> m_held;
    bool m_holding = false;
    bool m_delivering = false;
};
