#include "commandline.h"
#include "diagnostics.h"
#include "displayplatform.h"
#include "gameapp.h"
#include "modaldialogs.h"
#include "signalwatcher.h"
#include "singleinstance.h"

#include <QApplication>
#include <QDir>

#include <memory>

int main(int argc, char *argv[])
{
    switch (CommandLine::read(argc, argv)) {
    case CommandLine::Outcome::Play:
        // The launcher asks first whether the options are for playing, so that --help and
        // --version never make a play folder.
        if (qEnvironmentVariableIsSet("KVIKKARI_READ_OPTIONS_ONLY"))
            return CommandLine::WouldPlay;
        break;
    case CommandLine::Outcome::Answered:
        return 0;
    case CommandLine::Outcome::Misused:
        return 2;
    case CommandLine::Outcome::Unanswered:
        return 1;
    }
    std::string problem;
    if (!DisplayPlatform::choose(argc, argv, &problem)) {
        Diagnostics::warn(QString::fromStdString(problem));
        return 1;
    }
    QApplication app(argc, argv);
    GameApp::prepare();
    // One game per play folder: a second start brings the running one to the front. The folder
    // is let go only after the game is gone.
    SingleInstance playFolder(SingleInstance::currentFolder());
    std::unique_ptr<GameApp> game;
    bool signalled = false;
    // A shutdown, a logout or a closed terminal ends the program at once, whatever it is doing:
    // the game ends as closing its window does, and no box it shows may hold the end up.
    SignalWatcher endSignals({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&endSignals, &SignalWatcher::received, &app, [&] {
        signalled = true;
        if (game)
            game->form().closeWithoutBoxes();
        QCoreApplication::exit(0);
    });
    QObject::connect(&playFolder, &SingleInstance::decided, &app, [&](SingleInstance::Claim claim) {
        switch (claim) {
        case SingleInstance::Claim::First:
            game = std::make_unique<GameApp>();
            playFolder.setEndingCheck([&game] { return game && game->form().isEnding(); });
            QObject::connect(&playFolder, &SingleInstance::raiseRequested, &game->form(),
                             [&game](const QByteArray &token) { game->bringToFront(token); });
            game->show();
            return;
        case SingleInstance::Claim::Raised:
            QCoreApplication::exit(0);
            return;
        case SingleInstance::Claim::NoAnswer: {
            Diagnostics::warn(
                QStringLiteral("a game already runs in this folder but does not answer"));
            // The game may answer after all, coming forward itself: the box then goes.
            bool answered = false;
            QObject::connect(&playFolder, &SingleInstance::answeredLate, &app, [&answered] {
                answered = true;
                Diagnostics::warn(QStringLiteral("the game in this folder answered after all"));
                if (QWidget *box = QApplication::activeModalWidget())
                    box->close();
            });
            // Or the game is gone, or ending: the box goes, and this start plays once the
            // folder is free (the decision then follows).
            bool resumed = false;
            QObject::connect(&playFolder, &SingleInstance::resumed, &app, [&resumed] {
                resumed = true;
                if (QWidget *box = QApplication::activeModalWidget())
                    box->close();
            });
            ModalDialogs::standard().message(
                nullptr, QStringLiteral("Kvikkari on jo käynnissä tässä kansiossa, mutta se ei "
                                        "vastaa:\n%1\n\nOdota hetki ja yritä uudelleen, tai "
                                        "lopeta vastaamaton peli.")
                             .arg(QDir::toNativeSeparators(QDir::currentPath())));
            if (!signalled && !resumed)
                QCoreApplication::exit(answered ? 0 : 1);
            return;
        }
        }
    });
    playFolder.claim();
    return app.exec();
}
