#pragma once

#include "dialogs.h"

// The real boxes: titled exactly as asked, wide enough for a window manager
// to show the whole title, and centred over the game window.
class ModalDialogs : public Dialogs
{
public:
    void message(QWidget *parent, const QString &text) override;
    QString input(QWidget *parent, const QString &prompt, const QString &title,
                  const QString &defaultText) override;

    // The boxes the game shows unless it is given others. They hold no state,
    // so one serves every window.
    static ModalDialogs &standard();

    // Installs Qt's own Finnish translation, once; false if it is not
    // installed. The boxes call it before they show.
    static bool useFinnishQtTexts();
};
