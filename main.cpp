#include "displayplatform.h"
#include "gameapp.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    std::string problem;
    if (!DisplayPlatform::choose(argc, argv, &problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    GameApp::prepare(app);
    GameApp game;
    game.show();
    return app.exec();
}
