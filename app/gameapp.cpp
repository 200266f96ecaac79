#include "gameapp.h"

#include "boxframe.h"
#include "diagnostics.h"
#include "firstframe.h"
#include "gamefont.h"
#include "gamewindowkind.h"
#include "x11windowhints.h"

#include <QApplication>
#include <QIcon>

GameApp::GameApp(const std::optional<MusicSettings> &music, Form1Services services)
{
    if (music)
        m_music = std::make_unique<FluidMusicControl>(*music);
    services.music = m_music.get();
    m_form = std::make_unique<Form1>(services);
    QObject::connect(m_form.get(), &Form1::ended, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
}

GameApp::~GameApp() = default;

void GameApp::show()
{
    GameWindowKind::tellWindowManager(m_form.get());
    m_form->show();
    // Without a window manager nobody else gives the window the keyboard.
    m_form->activateWindow();
    FirstFrame::then(m_form.get(), [this] {
        // Reading the icon's pictures would only hold up the first frame; a
        // window manager takes the icon whenever it comes.
        useGameIcon();
        // Known long before the first box shows, so that the box can be
        // centred frame and all from the start.
        BoxFrame::ask(m_form.get());
    });
}

void GameApp::useGameIcon()
{
    QIcon icon;
    for (int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/kvikkari-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}

void GameApp::bringToFront()
{
    QWidget *front = QApplication::activeModalWidget();
    if (!front)
        front = m_form.get();
    if (!front->isVisible())
        return;
    front->raise();
    front->activateWindow();
    X11WindowHints::takeKeyboard(front);
}

void GameApp::prepare()
{
    // The name alone, never a display name: Qt would append that to every
    // window's title, and the boxes must carry exactly their own.
    QApplication::setApplicationName(QStringLiteral("kvikkari"));
    // Lets Wayland shells and task managers match the window to its menu
    // entry and icon (the id cmake/install.cmake names them by).
    QGuiApplication::setDesktopFileName(QStringLiteral(KVIKKARI_APP_ID));
    if (!GameFont::install())
        Diagnostics::warn(QStringLiteral("the font %1 is not installed; the window may not hold "
                                         "the whole high-score list")
                              .arg(QLatin1String(GameFont::Family)));
    // The window ends the program itself, saving first.
    QApplication::setQuitOnLastWindowClosed(false);
}
