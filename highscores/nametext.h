#pragma once

#include <QString>
#include <QStringView>

// How a name's text is made safe to store and to show: the table cleans what a player types with
// these, the file's reader cuts an over-long line with them, and the box that lists the names shows
// them through them, so all three agree on what a character is.
namespace NameText {

// Control characters (tabs and line breaks included) and the line and paragraph separators as
// blanks: a name must stay on its line, and in the box a tab would open a print zone of its own.
QString blankControls(QString text);

// The first `count` characters of `text`, counted in code points, so a name never ends in half a
// surrogate pair and a name of emoji is as long as one of letters. A lone surrogate becomes U+FFFD,
// and a U+FEFF at the start is dropped, as QString::fromUcs4 takes it for a byte-order mark; the
// names stored so far were cut this way.
QString leftChars(QStringView text, qsizetype count);

} // namespace NameText
