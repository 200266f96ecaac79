/*
 * Checks the committed pictures in the assets folder in two ways: against a fresh run of the
 * drawing tool, and against the rule each variant picture follows. initTestCase runs the tool into
 * a temporary folder, which committedFilesMatchTheTool compares byte for byte with the committed
 * files. The other tests read only the committed files. They parse the bitmap headers by hand,
 * shrink each @2x PNG back to its bitmap's size, and compare pairs of bitmaps pixel by pixel for
 * the grey, negative, flat, mosaic and red-nose variants. Pixels are compared after conversion to
 * RGB32, so 8-bit and 24-bit files meet on the same terms.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// ASSETS_DIR and MAKEPICTURES are macros the build passes in.
const QString Assets = QStringLiteral(ASSETS_DIR);
// The bitmaps that also have an @2x PNG; these names give rows to both the byte comparison and the
// shrink test.
const char *const DoubleSized[] = {"PNappi2", "PNappi3", "PNappi4", "Virkamo1", "Virkamo2",
                                   "Tumo1",   "Tumo2",   "Kerpo1",  "Kerpo2",   "Jusla1",
                                   "Jusla2",  "Vaako1",  "Vaako2"};
// Edge in pixels of Jusla2's square tiles; tiles at the right and bottom edges may be cut short.
constexpr int MosaicTile = 6;

// Converting to RGB32 lets 8-bit palette files and 24-bit files be compared and scaled alike; a
// missing file gives a null image.
QImage load(const QString &name)
{
    return QImage(Assets + QLatin1Char('/') + name).convertToFormat(QImage::Format_RGB32);
}

// Reads size bytes at offset as an unsigned little-endian number, starting from the highest byte:
// 36 00 00 00 gives 54.
quint32 le(const QByteArray &bytes, int offset, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes[offset + i]);
    return value;
}

// Forces the alpha byte on, so equality and the XOR in negativeIsExact depend on the colour bits
// alone.
QRgb at(const QImage &image, int x, int y)
{
    return image.pixel(x, y) | 0xff000000u;
}

} // namespace

class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void committedFilesMatchTheTool_data();
    void committedFilesMatchTheTool();
    void bitmapHeaders_data();
    void bitmapHeaders();
    void doubleSizeIsTheSamePicture_data();
    void doubleSizeIsTheSamePicture();
    void greyIsTheBaseInGrey();
    void negativeIsExact();
    void flatHasSixColoursAtMost();
    void mosaicTilesAreFlatAverages();
    void redNoseChangesOnlyTheMiddleOfTheFace();

private:
    // Lives for the whole run, so every row of committedFilesMatchTheTool reads the single tool
    // run made in initTestCase.
    QTemporaryDir m_fresh;
};

void TestPictures::initTestCase()
{
    QVERIFY(m_fresh.isValid());
    QProcess tool;
    // The tool gets the output folder as its one argument; it may take up to two minutes. Any
    // failure here makes QtTest skip every test after it.
    tool.start(QStringLiteral(MAKEPICTURES), {m_fresh.path()});
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
}

void TestPictures::committedFilesMatchTheTool_data()
{
    QTest::addColumn<QString>("name");
    // The tool must write the same relative paths as the assets folder, icons/ included.
    for (const char *name :
         {"PNappi2.bmp", "PNappi3.bmp", "PNappi4.bmp", "Virkamo1.bmp", "Virkamo2.bmp", "Tumo1.bmp",
          "Tumo2.bmp", "Kerpo1.bmp", "Kerpo2.bmp", "Jusla1.bmp", "Jusla2.bmp", "Vaako1.bmp",
          "Vaako2.bmp", "icons/kvikkari-48.png", "icons/kvikkari-128.png",
          "icons/kvikkari-256.png"})
        QTest::newRow(name) << QString::fromLatin1(name);
    for (const char *name : DoubleSized)
        QTest::newRow(name) << QString::fromLatin1(name) + QStringLiteral("@2x.png");
}

void TestPictures::committedFilesMatchTheTool()
{
    QFETCH(QString, name);
    QFile committed(Assets + QLatin1Char('/') + name);
    QFile fresh(m_fresh.filePath(name));
    // A fresh file that does not open means the tool no longer writes that name.
    QVERIFY2(committed.open(QIODevice::ReadOnly), qPrintable(committed.fileName()));
    QVERIFY2(fresh.open(QIODevice::ReadOnly), qPrintable(fresh.fileName()));
    // Differing bytes mean the drawing code changed without regenerating
    // assets/ (build the `pictures` target), or the output is not repeatable.
    QVERIFY(committed.readAll() == fresh.readAll());
}

void TestPictures::bitmapHeaders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("depth");
    // Width, height and bits per pixel of each committed bitmap; depth is either 24 or 8.
    QTest::newRow("PNappi2") << "PNappi2.bmp" << 106 << 128 << 24;
    QTest::newRow("PNappi3") << "PNappi3.bmp" << 100 << 128 << 8;
    QTest::newRow("PNappi4") << "PNappi4.bmp" << 97 << 128 << 8;
    QTest::newRow("Virkamo1") << "Virkamo1.bmp" << 104 << 129 << 8;
    QTest::newRow("Virkamo2") << "Virkamo2.bmp" << 104 << 129 << 8;
    QTest::newRow("Tumo1") << "Tumo1.bmp" << 99 << 120 << 24;
    QTest::newRow("Tumo2") << "Tumo2.bmp" << 99 << 120 << 8;
    QTest::newRow("Kerpo1") << "Kerpo1.bmp" << 107 << 120 << 24;
    QTest::newRow("Kerpo2") << "Kerpo2.bmp" << 107 << 120 << 24;
    QTest::newRow("Jusla1") << "Jusla1.bmp" << 107 << 120 << 24;
    QTest::newRow("Jusla2") << "Jusla2.bmp" << 107 << 120 << 24;
    QTest::newRow("Vaako1") << "Vaako1.bmp" << 106 << 120 << 24;
    QTest::newRow("Vaako2") << "Vaako2.bmp" << 106 << 120 << 24;
}

void TestPictures::bitmapHeaders()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, depth);
    QFile file(Assets + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // 54 is the 14-byte file header plus the 40-byte info header, so a file of 54 bytes or fewer
    // cannot hold a single pixel.
    QVERIFY(bytes.size() > 54);
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    // The size stored at offset 2 must equal the file's real length.
    QCOMPARE(le(bytes, 2, 4), quint32(bytes.size()));
    QCOMPARE(le(bytes, 14, 4), 40u);
    QCOMPARE(int(le(bytes, 18, 4)), width);
    QCOMPARE(int(le(bytes, 22, 4)), height);
    QCOMPARE(int(le(bytes, 28, 2)), depth);
    // Offset 30 holds the compression; 0 means uncompressed.
    QCOMPARE(le(bytes, 30, 4), 0u); // BI_RGB: uncompressed
    // Offset 46 holds the palette's entry count: an 8-bit file must list 1 to 256 colours, a
    // 24-bit file none.
    const quint32 colours = le(bytes, 46, 4);
    if (depth == 8)
        QVERIFY(colours >= 1 && colours <= 256);
    else
        QCOMPARE(colours, 0u);
    // Each row is padded to a multiple of 4 bytes: PNappi2 at 106 × 24 bits is 318 bytes, padded
    // to 320; PNappi4 at 97 × 8 bits is padded to 100.
    const quint32 rowBytes = (quint32(width * depth / 8) + 3) & ~3u;
    // Pixel data starts right after the 4-byte palette entries, with no gap.
    QCOMPARE(le(bytes, 10, 4), 54 + colours * 4);
    // No bytes may trail the rows; a positive height also means rows stored bottom-up.
    QCOMPARE(quint32(bytes.size()), 54 + colours * 4 + rowBytes * quint32(height));

    const QImage image(file.fileName());
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(width, height));
    // Qt must read every 8-bit file as an indexed image and no 24-bit file as one.
    QCOMPARE(image.format() == QImage::Format_Indexed8, depth == 8);
}

void TestPictures::doubleSizeIsTheSamePicture_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : DoubleSized)
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The variant for high-density screens is the designed picture drawn at twice
// the size: exactly twice as big, and shrunk back it matches the bitmap.
void TestPictures::doubleSizeIsTheSamePicture()
{
    QFETCH(QString, name);
    const QImage base = load(name + QStringLiteral(".bmp"));
    const QImage twice = load(name + QStringLiteral("@2x.png"));
    QVERIFY(!base.isNull() && !twice.isNull());
    QCOMPARE(twice.size(), base.size() * 2);
    const QImage shrunk =
        twice.scaled(base.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 difference = 0;
    for (int y = 0; y < base.height(); ++y) {
        for (int x = 0; x < base.width(); ++x) {
            const QRgb a = base.pixel(x, y), b = shrunk.pixel(x, y);
            difference +=
                qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        }
    }
    // Mean absolute channel difference: for PNappi2 the sum is divided by 106 × 128 × 3 = 40704.
    const double perChannel = double(difference) / (base.width() * base.height() * 3);
    // The palettes of the 8-bit bitmaps and the posterised colours chosen
    // afresh at twice the size leave a few levels; another picture leaves many.
    QVERIFY2(perChannel < 12, qPrintable(QString::number(perChannel)));
}

void TestPictures::greyIsTheBaseInGrey()
{
    // Tumo2 is read without conversion so its palette can be checked as all greys.
    const QImage grey(Assets + QStringLiteral("/Tumo2.bmp"));
    QCOMPARE(grey.format(), QImage::Format_Indexed8);
    for (QRgb c : grey.colorTable())
        QVERIFY(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
    const QImage base = load(QStringLiteral("Tumo1.bmp"));
    QCOMPARE(grey.size(), base.size());
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x)
            QCOMPARE(qRed(grey.pixel(x, y)), qGray(base.pixel(x, y)));
}

void TestPictures::negativeIsExact()
{
    const QImage base = load(QStringLiteral("Kerpo1.bmp"));
    const QImage negative = load(QStringLiteral("Kerpo2.bmp"));
    QCOMPARE(negative.size(), base.size());
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x)
            QCOMPARE(at(negative, x, y), at(base, x, y) ^ 0x00ffffffu);
}

void TestPictures::flatHasSixColoursAtMost()
{
    const QImage flat = load(QStringLiteral("Vaako2.bmp"));
    QSet<QRgb> colours;
    for (int y = 0; y < flat.height(); ++y)
        for (int x = 0; x < flat.width(); ++x)
            colours.insert(at(flat, x, y));
    // The lower bound of three keeps a blank or two-tone picture from passing.
    QVERIFY2(colours.size() >= 3 && colours.size() <= 6,
             qPrintable(QString::number(colours.size())));
}

void TestPictures::mosaicTilesAreFlatAverages()
{
    const QImage base = load(QStringLiteral("Jusla1.bmp"));
    const QImage mosaic = load(QStringLiteral("Jusla2.bmp"));
    QCOMPARE(mosaic.size(), base.size());
    // Jusla is 107 by 120: the last column of tiles is 5 pixels wide (17 × 6 + 5), while the rows
    // divide evenly into 20.
    for (int top = 0; top < base.height(); top += MosaicTile) {
        for (int left = 0; left < base.width(); left += MosaicTile) {
            const QRgb tile = at(mosaic, left, top);
            int sum[3] = {0, 0, 0};
            int count = 0;
            for (int y = top; y < std::min(top + MosaicTile, base.height()); ++y) {
                for (int x = left; x < std::min(left + MosaicTile, base.width()); ++x) {
                    // Every pixel of a tile must match its top-left one, so the tile grid starts
                    // at 0,0.
                    QCOMPARE(at(mosaic, x, y), tile);
                    sum[0] += qRed(base.pixel(x, y));
                    sum[1] += qGreen(base.pixel(x, y));
                    sum[2] += qBlue(base.pixel(x, y));
                    ++count;
                }
            }
            // Each tile carries the mean colour of the base picture under it.
            QVERIFY(std::abs(qRed(tile) - sum[0] / count) <= 1);
            QVERIFY(std::abs(qGreen(tile) - sum[1] / count) <= 1);
            QVERIFY(std::abs(qBlue(tile) - sum[2] / count) <= 1);
        }
    }
}

void TestPictures::redNoseChangesOnlyTheMiddleOfTheFace()
{
    const QImage plain = load(QStringLiteral("Virkamo1.bmp"));
    const QImage red = load(QStringLiteral("Virkamo2.bmp"));
    QCOMPARE(red.size(), plain.size());
    // The player has to spot the blink at once: a clear change, and only
    // in the middle of the face.
    const QRect middle(plain.width() / 3, plain.height() / 3, plain.width() / 3,
                       plain.height() / 3);
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (at(plain, x, y) == at(red, x, y))
                continue;
            QVERIFY2(middle.contains(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            ++changed;
        }
    }
    // At least 40 changed pixels, so the change is one the player can see.
    QVERIFY(changed >= 40);
}

QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
