#include "gameapp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    GameApp::prepare(app);
    GameApp game;
    game.show();
    return app.exec();
}
