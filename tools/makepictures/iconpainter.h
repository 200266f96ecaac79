#pragma once

#include <QImage>

// The game's icon: the four buttons on black, one of them popping up.
class IconPainter
{
public:
    static QImage paint(int size);
};
