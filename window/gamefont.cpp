#include "gamefont.h"

#include <QApplication>
#include <QFontDatabase>

QFont GameFont::font()
{
    // Named exactly: the font database finds the family itself, so no
    // fontconfig preference for a generic family can stand in for it.
    QFont font(QString::fromLatin1(Family));
    font.setPixelSize(PixelSize);
    return font;
}

bool GameFont::install()
{
    bool known = QFontDatabase::hasFamily(QLatin1String(Family));
    // A face the font database was not shown (a font folder fontconfig
    // does not list, a rule rejecting it) can still be taken from the file.
    // Reading the file costs more than the cached database, so only then.
    if (!known)
        known = QFontDatabase::addApplicationFont(QStringLiteral(KVIKKARI_FONT_FILE)) >= 0;
    // Without the family Qt picks the nearest face at the same size.
    QApplication::setFont(font());
    return known;
}
