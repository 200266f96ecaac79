// The game as it ships, except that the test chooses the target and the pace,
// so that real-window tests can aim at a popping button and reach any tick.
// Every score message is also written to standard output.
// Usage: xgame [--target n] [--pace stepNanos iterationNanos] [--autoplay]
//   --autoplay presses the target at every tick while no box is open, as a
//   player who stops when a box appears.
#include "form1.h"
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
    QApplication app(argc, argv);
    GameApp::prepare();
    LoggedDialogs dialogs;
    Form1Services services;
    services.dialogs = &dialogs;
    int target = 0;
    bool autoplay = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--target" && i + 1 < args.size()) {
            target = args[++i].toInt();
        } else if (args[i] == "--pace" && i + 2 < args.size()) {
            services.pace.stepNanos = args[++i].toInt();
            services.pace.iterationNanos = args[++i].toInt();
        } else if (args[i] == "--autoplay") {
            autoplay = true;
        } else {
            std::fprintf(stderr, "xgame: unknown argument %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    if (target)
        services.draw = [target] { return target; };
    Form1 form(services);
    QObject::connect(&form, &Form1::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (autoplay) {
        QObject::connect(form.timer1(), &FormTimer::tick, &form, [&form] {
            if (!QApplication::activeModalWidget() && form.turns().oikea() > 0)
                form.turns().painallus(form.turns().oikea());
        });
    }
    form.show();
    form.activateWindow();
    return app.exec();
}
