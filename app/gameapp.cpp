#include "gameapp.h"

#include "boxframe.h"
#include "diagnostics.h"
#include "firstframe.h"
#include "gamefont.h"
#include "gamewindowkind.h"
#include "waylandactivation.h"
#include "x11keyboardhandover.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

namespace {

// How long a window manager or compositor has to give a raised window the keyboard before the
// window asks for attention instead.
constexpr int AttentionAfterMs = 1500;

} // namespace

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

void GameApp::bringToFront(QByteArrayView token)
{
    QWidget *front = QApplication::activeModalWidget();
    if (!front)
        front = m_form.get();
    if (!front->isVisible())
        return;
    front->raise();
    WaylandActivation::activate(front, token);
    X11KeyboardHandover::takeKeyboard(front);
    // A compositor may refuse (no token, or one it does not trust), and so may a window manager
    // that guards against windows stealing the keyboard: the window then asks for attention,
    // which a task bar or the compositor shows, rather than staying silently behind.
    QTimer::singleShot(AttentionAfterMs, front, [front] {
        if (front->isVisible() && !front->isActiveWindow())
            QApplication::alert(front);
    });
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
