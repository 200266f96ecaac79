#pragma once

#include <QByteArrayView>
#include <QString>

// Older high-score tables were written by a program that knew no UTF-8; their bytes are
// Windows-1252. The table is written out here so reading them never depends on which codecs
// the Qt build happens to carry.
class Cp1252
{
public:
    static QString toUnicode(QByteArrayView bytes);
    static char32_t toUnicode(unsigned char byte);
};
