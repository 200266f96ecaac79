#pragma once

#include "fluidmusiccontrol.h"
#include "form1.h"

#include <QByteArrayView>

#include <memory>
#include <optional>

// The game as it ships: the window with the real boxes and the real music.
class GameApp
{
public:
    // No music settings: a game without music. The services' defaults are
    // the shipped game's; a stand-in for the game in tests chooses its own
    // boxes, pace or draw there. Their music is always the one made here.
    explicit GameApp(const std::optional<MusicSettings> &music = MusicSettings::forPlayer(),
                     Form1Services services = {});
    ~GameApp();

    Form1 &form() { return *m_form; }
    // Null in a game without music.
    FluidMusicControl *music() { return m_music.get(); }
    // Shows the window and gives it the keyboard.
    void show();
    // Brings the game, or the box it is showing, to the front with the keyboard. token: the
    // activation token of the start that asked for it, or empty; on Wayland the window takes the
    // keyboard only with one. Where the keyboard stays elsewhere, the window asks for attention.
    void bringToFront(QByteArrayView token = {});

    // Names the application, gives it its font and keeps it running until
    // the game ends it. Call once the QApplication exists.
    static void prepare();
    // Every window of the game, its boxes included, carries the game's own
    // icon at each size it is drawn in: task switchers and title bars would
    // otherwise show a generic one. show() calls it after the first frame.
    static void useGameIcon();

private:
    std::unique_ptr<FluidMusicControl> m_music;
    std::unique_ptr<Form1> m_form;
};
