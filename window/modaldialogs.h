#pragma once

#include "dialogs.h"

class ModalDialogs : public Dialogs
{
public:
    void message(QWidget *parent, const QString &text) override;
    QString input(QWidget *parent, const QString &prompt, const QString &title,
                  const QString &defaultText) override;
};
