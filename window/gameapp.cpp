#include "gameapp.h"

#include <QApplication>

GameApp::GameApp(const std::optional<MusicSettings> &music)
{
    if (music)
        m_music = std::make_unique<FluidMusicControl>(*music);
    Form1Services services;
    services.dialogs = &m_dialogs;
    services.music = m_music.get();
    m_form = std::make_unique<Form1>(services);
    QObject::connect(m_form.get(), &Form1::ended, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
}

GameApp::~GameApp() = default;

void GameApp::show()
{
    m_form->show();
    // Without a window manager nobody else gives the window the keyboard.
    m_form->activateWindow();
}

void GameApp::prepare(QApplication &)
{
    QApplication::setApplicationName(QStringLiteral("kvikkari"));
    // No display name: Qt would append it to every other window's title,
    // and the boxes must carry exactly their own.
    ModalDialogs::useFinnishQtTexts();
    // The window ends the program itself, saving first.
    QApplication::setQuitOnLastWindowClosed(false);
}
