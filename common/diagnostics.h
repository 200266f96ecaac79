#pragma once

#include <QString>

// The program's lines on standard error. They are for whoever runs the game
// from a terminal or reads a log, so they are English and each starts with the
// program's name; the player sees boxes instead.
namespace Diagnostics {

// Writes "kvikkari: <line>" and a newline to standard error.
void warn(const QString &line);

// The system's words for an errno value.
QString systemError(int error);

} // namespace Diagnostics
