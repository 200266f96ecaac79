/*
 * Builds the game's picture files in the folder named on the command line: 8-bit BMPs for each
 * pair of character pictures, PNGs at twice the size, and the program icon in three sizes. Each
 * character's second picture is made from its first by a pixel filter, or, for Virkamo, drawn a
 * second time with a flag, and both share one palette. Files are written in a fixed order, and the
 * run stops at the first one that fails. Nothing is written if the argument count is wrong or the
 * folder cannot be made.
 */
#include "bmpwriter.h"
#include "cast.h"
#include "iconpainter.h"
#include "imagefilters.h"
#include "palettequantiser.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QSaveFile>
#include <cstdio>
#include <utility>

namespace {

// Tile size in pixels of the 1x picture; the 2x pass doubles it so the blocks cover the same part
// of the face.
constexpr int MosaicTile = 6;
constexpr int FlatColours = 6;

// The PNG is encoded into memory first, then written through QSaveFile, which replaces the target
// only on commit(), so an encoding or disk failure leaves any earlier file at that path as it was.
// The caller must pass a non-null error.
bool savePng(const QString &path, const QImage &image, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        *error = writer.errorString();
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Exit code 2 is kept for a usage error; every write or folder failure below returns 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: makepictures OUTPUT_FOLDER\n");
        return 2;
    }
    // Pin the painter to its plain SSE2 code paths: the faster ones may round
    // differently, and the committed files must come out the same everywhere.
    qputenv("QT_NO_CPU_FEATURE", "sse3 ssse3 sse4.1 sse4.2 avx avx2 avx512f avx512bw avx512vl "
                                 "avx512dq avx512cd avx512vbmi avx512ifma f16c fma rdrnd");

    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath creates the output folder and its icons subfolder in one step, and succeeds if they
    // already exist.
    if (!out.mkpath(QStringLiteral("icons"))) {
        std::fprintf(stderr, "makepictures: cannot create %s\n", qPrintable(out.filePath("icons")));
        return 1;
    }

    const QImage tumo = Cast::tumo();
    const QImage kerpo = Cast::kerpo();
    const QImage jusla = Cast::jusla();
    const QImage vaako = Cast::vaako();
    const QImage virkamo = Cast::virkamo(false);
    const QImage redNose = Cast::virkamo(true);
    // One palette built from both Virkamo pictures, so the two indexed files share a colour table
    // and a pixel that is the same in both gets the same index.
    const QList<QRgb> virkamoColours = PaletteQuantiser::palette({virkamo, redNose}, 256);
    // Every second picture is derived from the first picture's already drawn image, so the pair
    // differs only by the filter.
    const std::pair<const char *, QImage> bitmaps[] = {
        {"PNappi2.bmp", Cast::nappi2()},
        {"PNappi3.bmp", PaletteQuantiser::toIndexed(Cast::nappi3(), 256)},
        {"PNappi4.bmp", PaletteQuantiser::toIndexed(Cast::nappi4(), 256)},
        {"Virkamo1.bmp", PaletteQuantiser::toIndexed(virkamo, virkamoColours)},
        {"Virkamo2.bmp", PaletteQuantiser::toIndexed(redNose, virkamoColours)},
        {"Tumo1.bmp", tumo},
        {"Tumo2.bmp", ImageFilters::grey(tumo)},
        {"Kerpo1.bmp", kerpo},
        {"Kerpo2.bmp", ImageFilters::negative(kerpo)},
        {"Jusla1.bmp", jusla},
        {"Jusla2.bmp", ImageFilters::mosaic(jusla, MosaicTile)},
        {"Vaako1.bmp", vaako},
        {"Vaako2.bmp", ImageFilters::posterise(vaako, FlatColours)},
    };

    QString error;
    // The loop stops at the first failed write; files already written stay in the folder.
    for (const auto &[name, image] : bitmaps) {
        const QString path = out.filePath(QString::fromLatin1(name));
        if (!BmpWriter::save(path, image, &error)) {
            std::fprintf(stderr, "makepictures: %s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
    }
    // Twice the size, for screens of two or more device pixels per pixel. Drawn
    // from the same canvas, in true colour: the palettes of the designed
    // bitmaps are not needed there.
    const QImage tumo2 = Cast::tumo(2);
    const QImage kerpo2 = Cast::kerpo(2);
    const QImage jusla2 = Cast::jusla(2);
    const QImage vaako2 = Cast::vaako(2);
    // No quantising here: the 2x images go out in true colour, and only the mosaic tile is scaled
    // with the picture.
    const std::pair<const char *, QImage> doubles[] = {
        {"PNappi2@2x.png", Cast::nappi2(2)},
        {"PNappi3@2x.png", Cast::nappi3(2)},
        {"PNappi4@2x.png", Cast::nappi4(2)},
        {"Virkamo1@2x.png", Cast::virkamo(false, 2)},
        {"Virkamo2@2x.png", Cast::virkamo(true, 2)},
        {"Tumo1@2x.png", tumo2},
        {"Tumo2@2x.png", ImageFilters::grey(tumo2)},
        {"Kerpo1@2x.png", kerpo2},
        {"Kerpo2@2x.png", ImageFilters::negative(kerpo2)},
        {"Jusla1@2x.png", jusla2},
        {"Jusla2@2x.png", ImageFilters::mosaic(jusla2, 2 * MosaicTile)},
        {"Vaako1@2x.png", vaako2},
        {"Vaako2@2x.png", ImageFilters::posterise(vaako2, FlatColours)},
    };
    for (const auto &[name, image] : doubles) {
        const QString path = out.filePath(QString::fromLatin1(name));
        if (!savePng(path, image, &error)) {
            std::fprintf(stderr, "makepictures: %s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
    }
    // Icons go to icons/kvikkari-48.png, -128.png and -256.png, each painted at its own size
    // rather than scaled.
    for (int size : {48, 128, 256}) {
        const QString path = out.filePath(QStringLiteral("icons/kvikkari-%1.png").arg(size));
        if (!savePng(path, IconPainter::paint(size), &error)) {
            std::fprintf(stderr, "makepictures: %s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
    }
    return 0;
}
