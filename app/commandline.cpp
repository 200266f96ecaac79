#include "commandline.h"

#include "version.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The options that QGuiApplication and QApplication take themselves (and
// strip from the arguments): known here so that they are not called
// unknown, and hidden from the usage, which tells the game's own.
const char *const QtOptionsWithValue[] = {"platform",
                                          "platformpluginpath",
                                          "platformtheme",
                                          "plugin",
                                          "qwindowgeometry",
                                          "qwindowicon",
                                          "qwindowtitle",
                                          "session",
                                          "display",
                                          "geometry",
                                          "title",
                                          "icon",
                                          "name",
                                          "style",
                                          "stylesheet",
                                          "qmljsdebugger",
                                          "visual"};
const char *const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// Qt reads its options only as two words ("-platform xcb"), but for -style and
// -qmljsdebugger, which it also takes joined by "=". The joined form of the others would be
// accepted here and then ignored by Qt, so it is refused with a word on how to write it.
QString joinedQtOption(const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        if (!argument.startsWith(QLatin1Char('-')) || !argument.contains(QLatin1Char('=')))
            continue;
        QString name = argument.section(QLatin1Char('='), 0, 0);
        name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
        if (name == QLatin1String("style") || name == QLatin1String("qmljsdebugger"))
            continue;
        for (const char *qt : QtOptionsWithValue) {
            if (name == QLatin1String(qt))
                return QStringLiteral("write Qt's option as two words: -%1 %2")
                    .arg(name, argument.section(QLatin1Char('='), 1));
        }
    }
    return {};
}

// Standard output may be a closed descriptor or a full disk: the answer is then not given, and
// the program must not say that it was.
bool flushed()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "kvikkari: cannot write to standard output: %s\n", std::strerror(errno));
    return false;
}

const char *const Usage =
    "Usage: kvikkari [OPTION]...\n"
    "A reaction game: press the button that pops up, by clicking it or with its\n"
    "digit key 1-4, before the next one pops. The game's texts are in Finnish.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  -v, --version  print the version and exit\n"
    "Qt's own options work too, for example -platform xcb or -platform wayland.\n"
    "\n"
    "Files: the game runs in its play folder, $XDG_DATA_HOME/kvikkari (by default\n"
    "~/.local/share/kvikkari), where it keeps the high-score table Parhaat.txt and\n"
    "plays the tune Musa.mid; the command kvikkari makes the folder and copies the\n"
    "shipped files in where they are missing. See kvikkari(6).\n"
    "\n"
    "Report a problem to the people you got the game from: the developers of the\n"
    "repository you cloned, or whoever built the package you installed.\n";

} // namespace

CommandLine::Outcome CommandLine::read(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    // "-platform xcb" is one option, as Qt spells its own.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const char *name : QtOptionsWithValue) {
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    for (const char *name : QtFlags) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    QString problem;
    if (!parser.parse(arguments))
        problem = parser.errorText();
    else if (const QString joined = joinedQtOption(arguments); !joined.isEmpty())
        problem = joined;
    else if (!parser.positionalArguments().isEmpty())
        problem =
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "kvikkari: %s\n%s", qPrintable(problem), Usage);
        return Outcome::Misused;
    }
    if (parser.isSet(help)) {
        std::fputs(Usage, stdout);
        return flushed() ? Outcome::Answered : Outcome::Unanswered;
    }
    if (parser.isSet(version)) {
        std::printf("kvikkari %s\n", KvikkariVersion);
        return flushed() ? Outcome::Answered : Outcome::Unanswered;
    }
    return Outcome::Play;
}
