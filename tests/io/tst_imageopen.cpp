/*
 * Checks how image files are recognised, size-limited, decoded, turned upright and converted to
 * 24-bit RGB. Helpers in the anonymous namespace build pictures and JPEG bytes in memory; the
 * tests write them to a shared temporary folder and pass the paths to ImageOpen. Orientation is
 * checked twice, against a hand-written coordinate table and against Qt's own EXIF handling, and
 * Qt's reader is the reference for the direct JPEG decode. Comparisons of cacheKey() show that an
 * image was left alone or merely shared, not copied.
 */
#include "testsupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include "io/imageopen.h"
#include "io/imagereader.h"
#include "io/streamdecode.h"
#include "iofixtures.h"

using namespace IoFixtures;

namespace {

// Where the pixel shown at (x, y) comes from in a stored image of w x h, by EXIF orientation.
QPoint storedPosition(int value, int x, int y, int w, int h)
{
    // x and y are in the shown picture, w and h belong to the stored one. For 5 to 8 the sides
    // swap, so x runs below h and y below w. With value 6 and a 4 x 3 image, shown (0, 0) comes
    // from stored (0, 2), the bottom left corner. Values outside 2 to 8 mean no change.
    switch (value) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {y, h - 1 - x};
    case 7: return {w - 1 - y, h - 1 - x};
    case 8: return {w - 1 - y, x};
    default: return {x, y};
    }
}

// Gives each pixel its own colour, so a misplaced pixel can't pass unnoticed. The formulas stay
// within 0 to 255 up to 6 x 4 pixels; at x = 6 red would be 300.
QImage distinctPixels(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor(x * 50, y * 70, 200 - x * 10 - y * 20));
    return image;
}

// Puts the orientation only into the EXIF tag 0x0112; the pixels stay in stored order, so turning
// them is left to whoever opens the file.
QByteArray orientedJpeg(const QImage &stored, int orientation)
{
    ExifBlock exif;
    exif.shortValue(ExifBlock::Ifd0, 0x0112, quint16(orientation));
    return jpegWithSegment(stored, exif.app1());
}

// A JPEG written by the toolkit with the writer's options.
QByteArray toolkitJpeg(const QImage &image, bool progressive = false, bool optimized = false)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to choose it from.
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.setOptimizedWrite(optimized);
    writer.write(image);
    return jpeg;
}

// Noise over a gradient: every block of the picture holds detail.
QImage noisyPhoto(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    // The fixed seed and the wrapping unsigned arithmetic give the same noise on each run, so a
    // failure can be repeated.
    quint32 seed = 7;
    for (int y = 0; y < h; ++y) {
        // Rows are fetched one at a time because QImage pads them to 4 bytes: 61 pixels take 183
        // bytes but the row occupies 184.
        uchar *line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[3 * x] = uchar(x * 255 / w);
            line[3 * x + 1] = uchar(y * 255 / h);
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            line[3 * x + 2] = uchar(seed >> 24);
        }
    }
    return image;
}

} // namespace

// Qt Test runs each private slot as a test and calls it once per row that the slot of the same
// name ending in _data adds. The column names and types there must match the QFETCH lines.
class TestImageOpen : public QObject {
    Q_OBJECT
private:
    // Shared by the tests and deleted with the object. Files stay between tests, so names must not
    // clash: decode() relies on no other test writing missing.jpg.
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void extensionLists()
    {
        const QStringList raw = {"3fr", "ari", "arw", "bay", "crw", "cr2", "cap", "raf", "dcs", "dcr",
                                 "dng", "drf", "eip", "erf", "fff", "iiq", "k25", "kdc", "mdc", "mef",
                                 "mos", "mrw", "nef", "nrw", "obm", "orf", "pef", "ptx", "pxn", "r3d",
                                 "raw", "rwl", "rw2", "rwz", "sr2", "srf", "srw", "x3f"};
        const QStringList raster = {"jpg", "jpeg", "png", "bmp", "gif", "tif", "tiff"};
        QCOMPARE(ImageOpen::rawExtensions(), raw);
        QCOMPARE(ImageOpen::imageExtensions(), raster);
        // List comparison is order-sensitive: the 7 ordinary extensions come first, then the 38
        // raw ones, 45 in all.
        QCOMPARE(ImageOpen::supportedExtensions(), raster + raw);
        QCOMPARE(ImageOpen::supportedExtensions().size(), 45);
    }

    void isRawPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("raw");
        QTest::newRow("upper-case jpg") << "/photos/IMG_1.JPG" << false;
        QTest::newRow("jpeg") << "/photos/a.jpeg" << false;
        QTest::newRow("upper-case nef") << "/photos/DSC_1.NEF" << true;
        QTest::newRow("mixed-case raw") << "/photos/a.Raw" << true;
        // Expected to be true because the path merely ends in "raw"; the match is on the end of
        // the text and needs no dot.
        QTest::newRow("draw without dot") << "/photos/draw" << true;
        QTest::newRow("dng") << "a.dng" << true;
        QTest::newRow("raw name, jpg suffix") << "/photos/a.dng.jpg" << false;
        QTest::newRow("tiff") << "/photos/a.tiff" << false;
        QTest::newRow("empty") << "" << false;
    }

    void isRawPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, raw);
        QCOMPARE(ImageOpen::isRawPath(path), raw);
    }

    void limitSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<QSize>("result");
        QTest::addColumn<float>("factor");
        QTest::newRow("exactly the cap") << QSize(5120, 5120) << false << QSize(5120, 5120) << 1.0f;
        QTest::newRow("small") << QSize(640, 480) << false << QSize(640, 480) << 1.0f;
        // The expected factor is the square root of cap over size at 3 bytes a pixel. The cap is
        // 5120 x 5120 x 3 = 78643200 bytes and this picture needs 144000000, so the factor is the
        // root of 0.5461, about 0.7390, and 8000 becomes 5912.
        QTest::newRow("48 MP") << QSize(8000, 6000) << true << QSize(5912, 4434) << 0.73900837f;
        QTest::newRow("100 MP") << QSize(10000, 10000) << true << QSize(5120, 5120) << 0.512f;
        // Just over the cap: both sides round back to the old size, yet it counts as reduced.
        QTest::newRow("one column over") << QSize(5121, 5120) << true << QSize(5121, 5120) << 0.99990237f;
        QTest::newRow("empty") << QSize(0, 0) << false << QSize(0, 0) << 1.0f;
    }

    void limitSize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, reduced);
        QFETCH(QSize, result);
        QFETCH(float, factor);
        // Starts at a value no row expects, so the test fails if the factor isn't written, even
        // when nothing is reduced.
        float k = -1;
        QCOMPARE(ImageOpen::limitSize(size, ImageOpen::MaxImageBytes, &k), reduced);
        QCOMPARE(size, result);
        QCOMPARE(k, factor);
    }

    void limitImage()
    {
        // The same arithmetic on a small image with a small cap: 80 x 60 x 3 = 14400 bytes.
        QImage image = TestSupport::gradientImage(80, 60);
        // A shared copy, not a deep one: both have the same cacheKey() until one of them is
        // modified.
        const QImage original = image;
        QVERIFY(!ImageOpen::limitImage(image, 14400));
        QCOMPARE(image.cacheKey(), original.cacheKey());
        QVERIFY(!ImageOpen::limitImage(image));

        QSize expected = image.size();
        QVERIFY(ImageOpen::limitSize(expected, 7200));
        // The factor is the root of 7200 / 14400, about 0.7071, which gives 56.57 and 42.43,
        // rounded to 57 and 42. At 4:3, a height of 42 allows a width of only 56, hence the
        // smaller image below.
        QCOMPARE(expected, QSize(57, 42));
        QVERIFY(ImageOpen::limitImage(image, 7200));
        // Scaling keeps the aspect ratio inside the limited size.
        QCOMPARE(image.size(), QSize(56, 42));
        // Smooth scaling keeps the gradient's ends.
        QVERIFY(qAbs(image.pixelColor(0, 0).red() - original.pixelColor(0, 0).red()) <= 8);
        QVERIFY(qAbs(image.pixelColor(55, 0).red() - original.pixelColor(79, 0).red()) <= 8);
    }

    void orientationValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("value");
        QTest::newRow("6") << "6" << true << 6;
        QTest::newRow("missing") << "" << false << 0;
        QTest::newRow("not a number") << "right side" << true << 0;
        // 70000 doesn't fit in 16 bits. It must give 0, like other unusable text, and not a
        // wrapped number.
        QTest::newRow("beyond short") << "70000" << true << 0;
    }

    void orientationValue()
    {
        QFETCH(QString, text);
        QFETCH(bool, present);
        QFETCH(int, value);
        QMap<QString, QString> metadata;
        if (present)
            metadata.insert("Orientation", text);
        QCOMPARE(ImageOpen::orientationValue(metadata), value);
    }

    void orientationPixels_data()
    {
        QTest::addColumn<int>("value");
        // 0 and 9 lie outside the EXIF range of 1 to 8 and must leave the picture as it is.
        for (int v = 0; v <= 9; ++v)
            QTest::newRow(qPrintable(QString::number(v))) << v;
    }

    void orientationPixels()
    {
        QFETCH(int, value);
        const QImage stored = distinctPixels(4, 3);
        const QImage shown = ImageOpen::applyOrientation(stored, value);
        const bool turned = value >= 5 && value <= 8;
        QCOMPARE(shown.size(), turned ? QSize(3, 4) : QSize(4, 3));
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                QCOMPARE(shown.pixel(x, y), stored.pixel(storedPosition(value, x, y, 4, 3)));
        // The writer's inverse brings back the stored layout exactly.
        QCOMPARE(ImageOpen::toRgb888(ImageOpen::undoOrientation(shown, value)), stored);
    }

    void onePass_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("value");
        const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888,
                                          QImage::Format_Grayscale8, QImage::Format_ARGB32_Premultiplied};
        for (QImage::Format f : formats)
            for (int v = 0; v <= 9; ++v)
                QTest::addRow("format %d, orientation %d", int(f), v) << int(f) << v;
    }

    // The opener's single pass gives exactly the pixels of the two separate steps.
    void onePass()
    {
        QFETCH(int, format);
        QFETCH(int, value);
        // Larger than one tile of the pass, with odd sides.
        QImage image = TestSupport::gradientImage(131, 70).convertToFormat(QImage::Format(format));
        // One translucent pixel makes alpha handling count. In the premultiplied format its colour
        // is stored scaled by 90/255, so both routes must recover it with the same rounding.
        if (image.hasAlphaChannel())
            image.setPixelColor(3, 5, QColor(10, 200, 30, 90));
        image.setDotsPerMeterX(3000);
        image.setDotsPerMeterY(4000);
        const QImage expected = ImageOpen::toRgb888(ImageOpen::applyOrientation(image, value));
        const QImage actual = ImageOpen::orientedRgb888(image, value);
        QCOMPARE(actual.format(), QImage::Format_RGB888);
        QCOMPARE(actual, expected);
        // QImage's equality looks at the pixels and not at the density, so that needs its own
        // check.
        QCOMPARE(actual.dotsPerMeterX(), expected.dotsPerMeterX());
    }

    void jpegOrientation_data()
    {
        QTest::addColumn<int>("value");
        for (int v = 1; v <= 8; ++v)
            QTest::newRow(qPrintable(QString::number(v))) << v;
    }

    // The whole open path for JPEGs: metadata from the reader, decode, orientation, conversion;
    // Qt's own EXIF handling serves as the reference.
    void jpegOrientation()
    {
        QFETCH(int, value);
        const QString path = file(QString("o%1.jpg").arg(value));
        QVERIFY(writeFile(path, orientedJpeg(cellImage(), value)));

        ImageReader reader;
        reader.setPath(path);
        reader.start();
        QImage image;
        QVERIFY(ImageOpen::decodeImage(path, ImageOpen::isRawPath(path), image));
        // The size is 32 x 24 even for values 5 to 8: decodeImage returns a JPEG in its stored
        // layout, and the turn happens only in orientedRgb888 below.
        QCOMPARE(image.size(), QSize(32, 24));
        QCOMPARE(ImageOpen::orientationValue(reader.metadata()), value);
        image = ImageOpen::orientedRgb888(image, ImageOpen::orientationValue(reader.metadata()));
        QCOMPARE(image.format(), QImage::Format_RGB888);

        QImageReader qtReader(path);
        // Off by default in QImageReader; without it the reference would stay unturned.
        qtReader.setAutoTransform(true);
        const QImage expected = qtReader.read().convertToFormat(QImage::Format_RGB888);
        QCOMPARE(image.size(), expected.size());
        QCOMPARE(TestSupport::maxChannelDifference(image, expected), 0);

        // A 4 x 3 photo held upright opens as 3 x 4.
        if (value == 6) {
            QVERIFY(writeFile(path, orientedJpeg(distinctPixels(4, 3), 6)));
            // The file was rewritten under the same path, so the reader must run again before its
            // metadata is used.
            reader.start();
            QVERIFY(ImageOpen::decodeImage(path, false, image));
            QCOMPARE(ImageOpen::applyOrientation(image, ImageOpen::orientationValue(reader.metadata())).size(),
                     QSize(3, 4));
        }
    }

    void conversion_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QColor>("pixel");
        QImage grey(3, 2, QImage::Format_Grayscale8);
        grey.fill(90);
        QImage palette(3, 2, QImage::Format_Indexed8);
        palette.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
        palette.fill(1);
        QImage alpha(3, 2, QImage::Format_ARGB32);
        // Dropping the alpha keeps (40, 80, 120); blending onto black would give about (16, 31,
        // 47).
        alpha.fill(QColor(40, 80, 120, 100));
        QImage deep(3, 2, QImage::Format_RGBA64);
        deep.fill(QColor(250, 5, 128));
        QTest::newRow("grey") << grey << QColor(90, 90, 90);
        QTest::newRow("palette") << palette << QColor(200, 100, 50);
        QTest::newRow("alpha") << alpha << QColor(40, 80, 120);
        QTest::newRow("16-bit") << deep << QColor(250, 5, 128);
    }

    // PNGs of every kind come back as plain 24-bit RGB; transparency is dropped, not blended.
    void conversion()
    {
        QFETCH(QImage, source);
        QFETCH(QColor, pixel);
        const QString path = file(QString("%1.png").arg(QTest::currentDataTag()));
        QVERIFY(source.save(path, "PNG"));
        QImage image;
        QVERIFY(ImageOpen::decodeImage(path, false, image));
        image = ImageOpen::toRgb888(image);
        QCOMPARE(image.format(), QImage::Format_RGB888);
        QCOMPARE(image.size(), QSize(3, 2));
        QCOMPARE(image.pixelColor(2, 1), pixel);

        const QImage rgb = TestSupport::gradientImage(5, 4);
        // An image already in 24-bit RGB must come back sharing its data, without a copy.
        QCOMPARE(ImageOpen::toRgb888(rgb).cacheKey(), rgb.cacheKey());
    }

    // The open road decodes a colour JPEG straight into 24-bit RGB; the pixels and the density
    // are those of the toolkit's reader. Files whose picture carries more (a comment, a colour
    // profile) or that the toolkit reads its own way (grey, damaged data) are left to it.
    void openDecodeMatchesTheToolkit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("straight");
        // Neither side is a multiple of the 8-pixel JPEG block, so the right and bottom blocks are
        // only partly used.
        const QImage photo = noisyPhoto(61, 37);
        const QByteArray plain = toolkitJpeg(photo);
        QTest::newRow("baseline, odd size") << plain << true;
        QTest::newRow("progressive") << toolkitJpeg(photo, true) << true;
        QTest::newRow("optimised tables") << toolkitJpeg(photo, false, true) << true;
        QImage dense = photo;
        // 11811 dots per metre is 300 dpi, and 5906 is 150 dpi.
        dense.setDotsPerMeterX(11811);
        dense.setDotsPerMeterY(5906);
        const QByteArray dpi = toolkitJpeg(dense);
        QTest::newRow("300 x 150 dpi") << dpi << true;
        QByteArray perCm = dpi;
        // Byte 13 is the JFIF density unit only if the JFIF header comes first, so that is checked
        // before the byte is changed. Unit 2 turns 300 per inch into 300 per centimetre, 30000 per
        // metre.
        QVERIFY(perCm.mid(6, 5) == QByteArray("JFIF\0", 5));
        perCm[13] = 2; // the same numbers as dots per centimetre
        QTest::newRow("dots per centimetre") << perCm << true;
        QTest::newRow("orientation 6") << orientedJpeg(photo, 6) << true;
        const QByteArray mpf = QByteArray("\xFF\xE2\x00\x0A" "MPF\0" "\0\0\0\0", 12).left(12);
        QTest::newRow("APP2 that is not a profile") << jpegWithSegment(photo, mpf, 90) << true;
        // The segment length 0x14 counts itself: 2 + 12 + 2 + 4 = 20, plus the 2 marker bytes
        // makes 22. The explicit size keeps the zero bytes, and the split literal stops "abcd"
        // from being read as more hex digits.
        QByteArray icc("\xFF\xE2\x00\x14" "ICC_PROFILE\0" "\x01\x01" "abcd", 22);
        QTest::newRow("colour profile") << jpegWithSegment(photo, icc, 90) << false;
        QImage described = photo;
        described.setText(QStringLiteral("Description"), QStringLiteral("a comment"));
        QTest::newRow("comment") << toolkitJpeg(described) << false;
        QTest::newRow("grey") << toolkitJpeg(photo.convertToFormat(QImage::Format_Grayscale8)) << false;
        QTest::newRow("cut in the scan") << plain.left(plain.size() * 2 / 3) << false;
    }

    void openDecodeMatchesTheToolkit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, straight);
        const QString path = file(QStringLiteral("decode.jpg"));
        QVERIFY(writeFile(path, bytes));
        QImageReader reader(path);
        const QImage toolkit = reader.read();
        QVERIFY(!toolkit.isNull());

        // Tests the direct decoder alone: it must return a null image for the rows left to the
        // toolkit. decodeForOpen then has to report Full for both kinds.
        QCOMPARE(!StreamDecode::jpegRgb888(path, ImageOpen::MaxDecodeBytes).isNull(), straight);
        QImage opened;
        QCOMPARE(ImageOpen::decodeForOpen(path, false, opened), ImageOpen::DecodeResult::Full);
        if (straight)
            QCOMPARE(opened.format(), QImage::Format_RGB888);
        // Both sides are converted first because the fallback may deliver another format, for
        // instance for the grey row.
        QCOMPARE(ImageOpen::toRgb888(opened), ImageOpen::toRgb888(toolkit));
        QCOMPARE(opened.dotsPerMeterX(), toolkit.dotsPerMeterX());
        QCOMPARE(opened.dotsPerMeterY(), toolkit.dotsPerMeterY());
        QCOMPARE(opened.text(), toolkit.text());
    }

    void decode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("dng held upright") << "upright.dng" << QSize(48, 64);
        // An invalid QSize marks a decode that must fail. Here the suffix selects the raw route,
        // and the JPEG content must not be accepted there.
        QTest::newRow("jpeg named nef") << "photo.nef" << QSize();
        QTest::newRow("missing file") << "missing.jpg" << QSize();
        QTest::newRow("garbage") << "garbage.png" << QSize();
    }

    // A failed decode leaves the caller's image as it was.
    void decode()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QString path = file(name);
        // The row for the missing file matches no branch, so nothing is written for it. The
        // garbage file has a genuine PNG signature followed by text, so it looks like a PNG only
        // at its start.
        if (name == "upright.dng")
            QVERIFY(writeDng(path, 6, false));
        else if (name == "photo.nef")
            QVERIFY(writeFile(path, orientedJpeg(cellImage(), 1)));
        else if (name == "garbage.png")
            QVERIFY(writeFile(path, QByteArray("\x89PNG\r\n\x1a\nnot really", 18)));

        const QImage previous = TestSupport::gradientImage(7, 5);
        QImage image = previous;
        const bool ok = ImageOpen::decodeImage(path, ImageOpen::isRawPath(path), image);
        QCOMPARE(ok, size.isValid());
        if (ok) {
            QCOMPARE(image.size(), size);
            QCOMPARE(ImageOpen::toRgb888(image).format(), QImage::Format_RGB888);
        } else {
            // An equal key means the caller's image still shares the earlier data, a stricter
            // check than equal pixels.
            QCOMPARE(image.cacheKey(), previous.cacheKey());
        }
    }
};

// The .moc include below has to stay: the Q_OBJECT class is defined in a source file, so its
// generated meta-object code must be compiled here.
TESSARO_TEST_MAIN(TestImageOpen)
#include "tst_imageopen.moc"
