#pragma once

#include <QImage>
#include <QList>

// Median-cut palette reduction without dithering: flat areas stay flat and
// the result depends only on the pixels, never on hash order or timing.
class PaletteQuantiser
{
public:
    // One palette for several pictures, so pixels they share stay identical.
    static QList<QRgb> palette(const QList<QImage> &images, int maxColours);
    static QImage toIndexed(const QImage &image, const QList<QRgb> &colours);
    static QImage toIndexed(const QImage &image, int maxColours);
    // Moves each palette colour to the mean of the pixels nearest to it.
    static QList<QRgb> refine(const QImage &image, QList<QRgb> colours, int rounds);
    static int nearest(const QList<QRgb> &palette, QRgb colour);
};
