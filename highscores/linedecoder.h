#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

// The bytes of the table's lines as text. Tables are UTF-8 now; older ones were written in
// Windows-1252, and a damaged line may hold bytes of neither.
namespace LineDecoder {

struct DecodedLines
{
    QStringList texts;
    QList<int> strayBytes; // per line; only counted as faults in a UTF-8 file
    bool utf8File = false;
};

// Decided line by line, so that one damaged line cannot turn the names on all the others into
// mojibake. A file that holds no multi-byte UTF-8 character at all (and no byte-order mark) is an
// older Windows-1252 table: that is a format, not a fault. In a UTF-8 file, a line that is not
// all UTF-8 keeps its UTF-8 characters, its other bytes are read as Windows-1252, and the file
// counts as faulty so the original is kept before a save. The first line's byte-order mark is
// taken off.
DecodedLines decode(const QList<QByteArray> &lines);

// How many of the bytes to keep so that a line cut at a byte cap does not end inside a UTF-8
// sequence; without this, one long line would make the whole file read as Windows-1252.
qsizetype withoutCutSequence(QByteArrayView bytes);

} // namespace LineDecoder
