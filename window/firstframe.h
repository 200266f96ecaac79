#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs work once, as soon as a window's first frame has been painted: work
// the window's first frame does not need waits until the player sees it.
class FirstFrame : public QObject
{
public:
    static void then(QWidget *window, std::function<void()> work);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FirstFrame(QWidget *window, std::function<void()> work);

    QWidget *m_window;
    std::function<void()> m_work;
};
