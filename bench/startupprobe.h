#pragma once

#include <QObject>

// Notes the moment the first frame of a window is painted, on the monotonic
// clock, prints it and ends the process.
class StartupProbe : public QObject
{
    Q_OBJECT
public:
    explicit StartupProbe(QWidget *window);

    static qint64 monotonicNs();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    bool m_seen = false;
};
