#include "displayplatform.h"
#include "gameapp.h"
#include "signalwatcher.h"
#include "singleinstance.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    std::string problem;
    if (!DisplayPlatform::choose(argc, argv, &problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    GameApp::prepare();
    // A shutdown, a logout or a closed terminal ends the game as closing its window does.
    SignalWatcher endSignals({SIGTERM, SIGINT, SIGHUP});
    // One game per play folder: a second start brings the running one to the front.
    SingleInstance playFolder(QDir::currentPath());
    switch (playFolder.claim()) {
    case SingleInstance::Claim::First:
        break;
    case SingleInstance::Claim::Raised:
        return 0;
    case SingleInstance::Claim::NoAnswer:
        qWarning("kvikkari: a game already runs in this folder but does not answer");
        return 1;
    }
    GameApp game;
    QObject::connect(&playFolder, &SingleInstance::raiseRequested, &game.form(),
                     [&game] { game.bringToFront(); });
    QObject::connect(&endSignals, &SignalWatcher::received, &game.form(),
                     &Form1::closeWithoutBoxes);
    game.show();
    return app.exec();
}
