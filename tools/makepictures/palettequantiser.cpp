/*
 * Reduces pictures to a palette by median cut and maps their pixels onto it. palette() counts
 * every exact colour in a std::map, so the input order is fixed by colour value; it then splits
 * colour boxes at the pixel median of their widest weighted channel, and each final box's mean
 * becomes one entry. toIndexed() picks the closest entry for each pixel by a luma and
 * colour-difference distance, and refine() moves entries to the mean of their pixels in k-means
 * rounds. Alpha is dropped: every pixel is read as opaque.
 */
#include "palettequantiser.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace {

struct Swatch
{
    QRgb colour;
    int count;
};

// Channel 0 is red, 1 is green, and any other value is blue.
int channel(QRgb c, int which)
{
    return which == 0 ? qRed(c) : which == 1 ? qGreen(c) : qBlue(c);
}

// A set of histogram colours; pixels, widest and range are valid only after measure(), which must
// be called again after the swatches change.
struct Box
{
    std::vector<Swatch> swatches;
    int pixels = 0;
    int widest = 0;
    int range = 0;

    void measure()
    {
        pixels = 0;
        // Starting at -1 makes the first channel win even when every span is zero, so a one-colour
        // box still gets widest = 0.
        range = -1;
        for (int which = 0; which < 3; ++which) {
            int lo = 255;
            int hi = 0;
            for (const Swatch &s : swatches) {
                lo = std::min(lo, channel(s.colour, which));
                hi = std::max(hi, channel(s.colour, which));
            }
            // Green weighs most to the eye, so ties and near-ties split it first.
            const int weighted = (hi - lo) * (which == 1 ? 4 : which == 0 ? 3 : 2);
            if (weighted > range) {
                range = weighted;
                widest = which;
            }
        }
        for (const Swatch &s : swatches)
            pixels += s.count;
    }

    QRgb average() const
    {
        std::array<qint64, 3> sum{};
        for (const Swatch &s : swatches)
            for (int which = 0; which < 3; ++which)
                sum[which] += qint64(channel(s.colour, which)) * s.count;
        // Adding half the count before dividing rounds each mean to the nearest integer instead of
        // down.
        const auto mean = [&](int which) { return int((sum[which] + pixels / 2) / pixels); };
        return qRgb(mean(0), mean(1), mean(2));
    }
};

// Distance in luma and colour difference, with hue errors counted double:
// a lit cheek must stay a lighter skin tone, not turn into a grey of the
// same brightness.
qint64 distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    // BT.601 luma and chroma weights scaled by 1000 keep the sum in integers; the largest y,
    // 255000, squares to about 6.5e10, well inside qint64.
    const qint64 y = 299 * dr + 587 * dg + 114 * db;
    const qint64 cb = -169 * dr - 331 * dg + 500 * db;
    const qint64 cr = 500 * dr - 419 * dg - 81 * db;
    return y * y + 2 * (cb * cb + cr * cr);
}

int closest(const QList<QRgb> &palette, QRgb c)
{
    int best = 0;
    // The palette must not be empty; a strict < leaves ties with the lower index.
    qint64 bestDistance = distance(palette[0], c);
    for (int i = 1; i < palette.size(); ++i) {
        const qint64 d = distance(palette[i], c);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

template <typename Visit> void forEachPixel(const QImage &image, Visit visit)
{
    // Converting to RGB32 lets any input format be read as 32-bit words, and forcing the top byte
    // to 0xff makes equal colours the same key whatever that byte held.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            visit(x, y, line[x] | 0xff000000u);
    }
}

} // namespace

QList<QRgb> PaletteQuantiser::palette(const QList<QImage> &images, int maxColours)
{
    std::map<QRgb, int> histogram;
    for (const QImage &image : images)
        forEachPixel(image, [&](int, int, QRgb c) { ++histogram[c]; });

    Box all;
    for (const auto &[colour, count] : histogram)
        all.swatches.push_back({colour, count});
    all.measure();

    std::vector<Box> boxes{all};
    // Stops at maxColours boxes, or earlier when no box has two colours left to split.
    while (int(boxes.size()) < maxColours) {
        // Split where a wide box also covers many pixels: big smooth areas
        // such as skin get the most shades.
        int pick = -1;
        qint64 bestScore = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            if (boxes[i].swatches.size() < 2)
                continue;
            const qint64 score = qint64(boxes[i].range) * boxes[i].pixels;
            // pick < 0 takes the first splittable box even with a score of 0; the strict > gives
            // ties to the lowest index.
            if (pick < 0 || score > bestScore) {
                pick = i;
                bestScore = score;
            }
        }
        if (pick < 0)
            break;
        Box &box = boxes[pick];
        const int which = box.widest;
        std::sort(box.swatches.begin(), box.swatches.end(),
                  [which](const Swatch &a, const Swatch &b) {
                      const int ca = channel(a.colour, which);
                      const int cb = channel(b.colour, which);
                      // Breaking ties on the whole colour value makes the order total, so the
                      // unstable std::sort still gives one result.
                      return ca != cb ? ca < cb : a.colour < b.colour;
                  });
        int running = 0;
        // cut is the first index whose preceding swatches hold at least half the box's pixels.
        // Counts 5, 1, 1, 1 (8 pixels) stop at cut = 1, since 5 × 2 ≥ 8, giving [5] and [1, 1, 1].
        // The clamp keeps both halves non-empty.
        size_t cut = 1;
        for (; cut < box.swatches.size(); ++cut) {
            running += box.swatches[cut - 1].count;
            if (running * 2 >= box.pixels)
                break;
        }
        cut = std::clamp<size_t>(cut, 1, box.swatches.size() - 1);
        Box upper;
        upper.swatches.assign(box.swatches.begin() + qsizetype(cut), box.swatches.end());
        box.swatches.resize(cut);
        box.measure();
        upper.measure();
        // box is not used after push_back, which can move the vector's elements.
        boxes.push_back(std::move(upper));
    }

    QList<QRgb> colours;
    for (const Box &box : boxes) {
        const QRgb c = box.average();
        // Different boxes can average to the same colour; repeats are dropped, so the palette may
        // hold fewer entries than there are boxes.
        if (!colours.contains(c))
            colours.append(c);
    }
    // Sorting by QRgb value makes the table order depend only on the colours.
    std::sort(colours.begin(), colours.end());
    return colours;
}

QImage PaletteQuantiser::toIndexed(const QImage &image, int maxColours)
{
    return toIndexed(image, palette({image}, maxColours));
}

QImage PaletteQuantiser::toIndexed(const QImage &image, const QList<QRgb> &colours)
{
    // Each index is stored in one byte, so the palette is expected to hold at most 256 colours.
    QImage out(image.size(), QImage::Format_Indexed8);
    out.setColorTable(colours);
    // Each distinct colour is searched for once; later pixels of that colour reuse the index
    // found.
    std::map<QRgb, int> cache;
    forEachPixel(image, [&](int x, int y, QRgb c) {
        auto found = cache.find(c);
        if (found == cache.end())
            found = cache.emplace(c, closest(colours, c)).first;
        out.scanLine(y)[x] = uchar(found->second);
    });
    return out;
}

int PaletteQuantiser::nearest(const QList<QRgb> &palette, QRgb colour)
{
    return closest(palette, colour);
}

QList<QRgb> PaletteQuantiser::refine(const QImage &image, QList<QRgb> colours, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        // Per entry: red, green and blue sums and a pixel count, for a plain mean; an entry that
        // no pixel chose keeps its colour.
        std::vector<std::array<qint64, 4>> sums(colours.size(), {0, 0, 0, 0});
        forEachPixel(image, [&](int, int, QRgb c) {
            auto &sum = sums[closest(colours, c)];
            sum[0] += qRed(c);
            sum[1] += qGreen(c);
            sum[2] += qBlue(c);
            sum[3] += 1;
        });
        for (int i = 0; i < colours.size(); ++i) {
            const qint64 n = sums[i][3];
            if (n > 0)
                colours[i] = qRgb(int((sums[i][0] + n / 2) / n), int((sums[i][1] + n / 2) / n),
                                  int((sums[i][2] + n / 2) / n));
        }
    }
    return colours;
}
