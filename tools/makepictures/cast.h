#pragma once

#include <QImage>

// The eight invented characters, each drawn in true colour at its button size,
// or at `scale` times that size for high-density screens.
namespace Cast {

QImage nappi2(int scale = 1);
QImage nappi3(int scale = 1);
QImage nappi4(int scale = 1);
QImage virkamo(bool redNose, int scale = 1);
QImage tumo(int scale = 1);
QImage kerpo(int scale = 1);
QImage jusla(int scale = 1);
QImage vaako(int scale = 1);

} // namespace Cast
