#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Writes uncompressed Windows bitmaps with every header field fixed, so the
// same picture always gives the same bytes whatever QImage's writer prefers.
class BmpWriter
{
public:
    // Format_Indexed8 becomes an 8-bit palette bitmap, anything else 24-bit.
    static QByteArray encode(const QImage &image);
    static bool save(const QString &path, const QImage &image, QString *error);
};
