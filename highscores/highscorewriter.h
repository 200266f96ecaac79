#pragma once

#include "highscoretable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Writes the table's file: UTF-8, 20 lines ended by CR LF, the ten names and then the ten scores
// (" 123 "). A save is atomic and checked at every step.
namespace HighScoreWriter {

QByteArray toBytes(const HighScoreTable &table);

// Puts `bytes` in place of the file at `path` and returns 0, or the errno of the step that failed,
// leaving the old file as it was. Leftover temporary files of earlier saves that were killed are
// removed after a successful save.
int replace(const QString &path, QByteArrayView bytes);

} // namespace HighScoreWriter
