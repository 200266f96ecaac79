/*
 * Per-pixel image filters for the generated pictures: downscaling by box averaging, greyscale,
 * negative, mosaic and posterising. Each one converts its input to 32-bit RGB before reading, so
 * the `pixel` helper can treat every scanline as an array of QRgb. `posterise` hands colour choice
 * to PaletteQuantiser and then maps every pixel to its nearest palette entry.
 */
#include "imagefilters.h"

#include "palettequantiser.h"

#include <algorithm>

#include <QList>

namespace {

// Reads one pixel straight from the scanline. The image must be in a 32-bit-per-pixel format, and
// x and y must lie inside it, because nothing here checks them.
QRgb pixel(const QImage &image, int x, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
}

} // namespace

// Shrinks by an integer `factor`, averaging each factor-by-factor block into one pixel. `factor`
// must be positive.
QImage ImageFilters::shrink(const QImage &canvas, int factor)
{
    const QImage big = canvas.convertToFormat(QImage::Format_RGB32);
    // Integer division drops any leftover edge pixels. For example, a 213-pixel-wide canvas at
    // factor 2 gives 106 columns, and its last column is never read.
    QImage out(big.width() / factor, big.height() / factor, QImage::Format_RGB32);
    const int area = factor * factor;
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    const QRgb c = pixel(big, x * factor + dx, y * factor + dy);
                    r += qRed(c);
                    g += qGreen(c);
                    b += qBlue(c);
                }
            }
            // Adding half the area before dividing rounds to nearest. With factor 2, a red sum of
            // 510 gives (510 + 2) / 4 = 128.
            line[x] = qRgb((r + area / 2) / area, (g + area / 2) / area, (b + area / 2) / area);
        }
    }
    return out;
}

// Produces an 8-bit indexed image whose palette is a 256-step grey ramp, so each index equals its
// grey level.
QImage ImageFilters::grey(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QImage out(rgb.size(), QImage::Format_Indexed8);
    QList<QRgb> ramp;
    for (int level = 0; level < 256; ++level)
        ramp.append(qRgb(level, level, level));
    out.setColorTable(ramp);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            out.scanLine(y)[x] = uchar(qGray(pixel(rgb, x, y)));
    return out;
}

// Inverts each channel in place on the converted copy, so the input image is left unchanged.
QImage ImageFilters::negative(const QImage &image)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgb(255 - qRed(line[x]), 255 - qGreen(line[x]), 255 - qBlue(line[x]));
    }
    return out;
}

// Replaces each `tile`-sized square with its rounded mean colour; `tile` must be positive.
QImage ImageFilters::mosaic(const QImage &image, int tile)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int top = 0; top < out.height(); top += tile) {
        for (int left = 0; left < out.width(); left += tile) {
            // Tiles at the right and bottom edges are clipped to the image, and `count` shrinks to
            // match. For example, width 106 with tile 8 leaves a last tile only 2 pixels wide.
            const int bottom = std::min(top + tile, out.height());
            const int right = std::min(left + tile, out.width());
            const int count = (bottom - top) * (right - left);
            int r = 0, g = 0, b = 0;
            for (int y = top; y < bottom; ++y) {
                for (int x = left; x < right; ++x) {
                    const QRgb c = pixel(out, x, y);
                    r += qRed(c);
                    g += qGreen(c);
                    b += qBlue(c);
                }
            }
            const QRgb mean =
                qRgb((r + count / 2) / count, (g + count / 2) / count, (b + count / 2) / count);
            // Each tile is fully averaged before it is overwritten, and tiles never overlap, so
            // reading and writing the same image gives the same result as using a separate copy.
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    reinterpret_cast<QRgb *>(out.scanLine(y))[x] = mean;
        }
    }
    return out;
}

// Builds a palette of up to `colours` entries from this one image, passes it through
// `PaletteQuantiser::refine` with 12 as its last argument, then writes each pixel as the palette
// colour that `nearest` picks.
QImage ImageFilters::posterise(const QImage &image, int colours)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QList<QRgb> palette =
        PaletteQuantiser::refine(rgb, PaletteQuantiser::palette({rgb}, colours), 12);
    QImage out(rgb.size(), QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            reinterpret_cast<QRgb *>(out.scanLine(y))[x] =
                palette[PaletteQuantiser::nearest(palette, pixel(rgb, x, y))];
    return out;
}
