#pragma once

#include <QImage>

// The eight invented characters, each drawn in true colour at its button size.
namespace Cast {

QImage nappi2();
QImage nappi3();
QImage nappi4();
QImage virkamo(bool redNose);
QImage tumo();
QImage kerpo();
QImage jusla();
QImage vaako();

} // namespace Cast
