// The game's window as the program builds it (GameApp, on the display the
// program would choose), with knobs for the real-window tests that aim at a
// popping button or need many ticks: the target and the pace are chosen, and
// every score message is also written to standard output. Unlike the program
// it neither claims the play folder nor watches for signals; the tests of
// those run the program itself.
// Usage: xgame [--target n] [--pace stepNanos iterationNanos] [--autoplay] [--ticks]
//   --autoplay presses the target at every tick while no box is open, as a
//   player who stops when a box appears.
//   --ticks writes "tick" to standard output at each tick.
#include "displayplatform.h"
#include "form1probe.h"
#include "gameapp.h"
#include "modaldialogs.h"

#include <QApplication>
#include <cstdio>

namespace {
class LoggedDialogs : public ModalDialogs
{
public:
    void message(QWidget *parent, const QString &text) override
    {
        std::printf("message: %s\n", qPrintable(text));
        std::fflush(stdout);
        ModalDialogs::message(parent, text);
    }
};
} // namespace

int main(int argc, char *argv[])
{
    std::string problem;
    if (!DisplayPlatform::choose(argc, argv, &problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    GameApp::prepare();
    LoggedDialogs dialogs;
    Form1Services services;
    services.dialogs = &dialogs;
    int target = 0;
    bool autoplay = false;
    bool ticks = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--target" && i + 1 < args.size()) {
            target = args[++i].toInt();
        } else if (args[i] == "--pace" && i + 2 < args.size()) {
            services.pace.stepNanos = args[++i].toInt();
            services.pace.iterationNanos = args[++i].toInt();
        } else if (args[i] == "--autoplay") {
            autoplay = true;
        } else if (args[i] == "--ticks") {
            ticks = true;
        } else {
            std::fprintf(stderr, "xgame: unknown argument %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    if (target)
        services.draw = [target] { return target; };
    GameApp game(MusicSettings{}, services);
    Form1 &form = game.form();
    const Form1Probe probe(form);
    if (ticks) {
        // Once the game's own handler has run (and closed any box it opened).
        QObject::connect(&probe.timer1(), &FormTimer::tick, &form, [] {
            std::printf("tick\n");
            std::fflush(stdout);
        });
    }
    if (autoplay) {
        QObject::connect(&probe.timer1(), &FormTimer::tick, &form, [probe] {
            if (!QApplication::activeModalWidget() && probe.turns().oikea() > 0)
                probe.press(probe.turns().oikea());
        });
    }
    game.show();
    return app.exec();
}
