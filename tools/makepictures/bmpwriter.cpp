/*
 * Builds an uncompressed BMP in memory: a 14-byte file header, a 40-byte info header, a palette
 * for indexed images, then the pixel rows from bottom to top, each padded to a multiple of four
 * bytes. Every multi-byte field is little-endian through put16 and put32. save writes encode's
 * bytes through QSaveFile, so the target file is replaced only when commit succeeds.
 */
#include "bmpwriter.h"

#include <QSaveFile>

namespace {

constexpr quint32 FileHeaderSize = 14;
constexpr quint32 InfoHeaderSize = 40;
constexpr quint32 PixelsPerMetre = 2835; // 72 dpi

void put16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void put32(QByteArray &out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xff));
}

} // namespace

QByteArray BmpWriter::encode(const QImage &image)
{
    const bool indexed = image.format() == QImage::Format_Indexed8;
    // Other formats are converted to RGB32 so that each scan line can be read as QRgb values.
    const QImage source = indexed ? image : image.convertToFormat(QImage::Format_RGB32);
    const quint32 width = quint32(source.width());
    const quint32 height = quint32(source.height());
    const quint32 bitsPerPixel = indexed ? 8 : 24;
    // Rounds up to four bytes: a 3-pixel 24-bit row is 9 bytes, and (9 + 3) & ~3 gives 12.
    const quint32 rowBytes = (width * bitsPerPixel / 8 + 3) & ~3u;
    const quint32 colours = indexed ? quint32(source.colorCount()) : 0;
    // Each palette entry takes four bytes, so a 256-colour image's pixels start at 14 + 40 + 1024
    // = 1078.
    const quint32 pixelOffset = FileHeaderSize + InfoHeaderSize + colours * 4;
    const quint32 fileSize = pixelOffset + rowBytes * height;

    QByteArray out;
    out.reserve(int(fileSize));
    out.append("BM");
    put32(out, fileSize);
    put32(out, 0); // reserved
    put32(out, pixelOffset);

    put32(out, InfoHeaderSize);
    put32(out, width);
    put32(out, height); // positive: rows stored bottom-up
    put16(out, 1);      // planes
    put16(out, quint16(bitsPerPixel));
    put32(out, 0); // BI_RGB
    put32(out, rowBytes * height);
    put32(out, PixelsPerMetre);
    put32(out, PixelsPerMetre);
    put32(out, colours);
    put32(out, 0); // all colours important

    // Palette entries are written blue, green, red, then a zero byte.
    for (quint32 i = 0; i < colours; ++i) {
        const QRgb c = source.color(int(i));
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append(char(0));
    }

    // The last scan line goes first, to match the positive height written in the header.
    for (int y = int(height) - 1; y >= 0; --y) {
        const qsizetype rowStart = out.size();
        if (indexed) {
            // Indexed rows are copied as they are: one palette index per pixel, width bytes.
            out.append(reinterpret_cast<const char *>(source.constScanLine(y)), width);
        } else {
            const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            for (quint32 x = 0; x < width; ++x) {
                out.append(char(qBlue(line[x])));
                out.append(char(qGreen(line[x])));
                out.append(char(qRed(line[x])));
            }
        }
        // Pads with zeros from this row's own start up to rowBytes.
        while (quint32(out.size() - rowStart) < rowBytes)
            out.append(char(0));
    }
    return out;
}

bool BmpWriter::save(const QString &path, const QImage &image, QString *error)
{
    QSaveFile file(path);
    // error is written on each failure without a null check, so the caller must pass a valid
    // pointer.
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray bytes = encode(image);
    // A short write skips commit, and QSaveFile then discards its temporary file, leaving any
    // existing file at path as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
