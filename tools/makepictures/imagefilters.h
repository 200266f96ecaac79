#pragma once

#include <QImage>

// The pixel operations that turn a drawn picture into its blink partner,
// plus the box filter that shrinks the supersampled canvas.
class ImageFilters
{
public:
    static QImage shrink(const QImage &canvas, int factor);
    static QImage grey(const QImage &image);
    static QImage negative(const QImage &image);
    static QImage mosaic(const QImage &image, int tile);
    // Flat poster colours: a median-cut palette settled by k-means, so each
    // colour sits in the middle of the area it paints.
    static QImage posterise(const QImage &image, int colours);
};
