#pragma once

// The game's command line, read before anything else happens: --help and
// --version answer and end the program before a window opens or a file is
// touched, and an option the game does not know ends it with a usage line.
// Qt's own options (-platform, -display, -style, ...) pass through to Qt.
namespace CommandLine {

enum class Outcome
{
    Play,       // no option of ours: start the game
    Answered,   // --help or --version was printed on standard output: exit 0
    Misused,    // an unknown option or a stray argument, said on standard error: exit 2
    Unanswered, // --help or --version could not be written, said on standard error: exit 1
};

Outcome read(int argc, char **argv);

// The status with which a run that only reads its options (KVIKKARI_READ_OPTIONS_ONLY set in
// the environment) says that they are for playing; it ends with 0 or 2 as above otherwise.
constexpr int WouldPlay = 3;

} // namespace CommandLine
