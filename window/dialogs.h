#pragma once

#include <QString>

class QWidget;

// The modal boxes the game shows. Tests answer them with a double.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // A message with one OK button, titled with the application's title.
    virtual void message(QWidget *parent, const QString &text) = 0;
    // The typed text, or an empty text on Cancel.
    virtual QString input(QWidget *parent, const QString &prompt, const QString &title,
                          const QString &defaultText) = 0;
};
