#include "waylandactivation.h"

#include <QGuiApplication>
#include <QWidget>

void WaylandActivation::activate(QWidget *window, QByteArrayView token)
{
    if (token.isEmpty() || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        window->activateWindow();
        return;
    }
    // Qt's Wayland plugin has no call that takes a token, but activates a window with the one in
    // XDG_ACTIVATION_TOKEN (where a desktop puts it for a program it starts) and then clears it.
    // It is put there for this one request only and cleared again whatever Qt did with it, so
    // that no later activation and no program the game starts meets a spent token.
    qputenv("XDG_ACTIVATION_TOKEN", token.toByteArray());
    window->activateWindow();
    qunsetenv("XDG_ACTIVATION_TOKEN");
}
