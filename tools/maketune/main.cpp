// Writes the game's background tune. Usage: maketune <output.mid>
#include "tunescore.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

// Writes the score's MIDI bytes to the one path argument through QSaveFile, so the target is
// replaced only if open, write and commit all succeed. Exit code 2 means wrong arguments and 1 a
// write failure.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: maketune <output.mid>\n");
        return 2;
    }
    QSaveFile file(args[1]);
    if (!file.open(QIODevice::WriteOnly) || file.write(TuneScore::midiFile()) < 0 ||
        !file.commit()) {
        std::fprintf(stderr, "maketune: cannot write %s: %s\n", qPrintable(args[1]),
                     qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
