/*
 * Exercises the cutting out of an object from a photo at two levels. The plain functions of
 * FgExtractAlgo are fed values and their results compared, while the tool itself is driven through
 * a shared harness. A tool test opens a synthetic photo, writes strokes, a painted mask or
 * settings straight into the preset, calls one tool entry point and then reads the preset or the
 * document back. The photo has to be opened first, since the preset's images are prepared against
 * its size, and it is closed again after each data row.
 */
#include "testsupport.h"
#include "fgextractfixture.h"

#include <QFile>
#include <QPainter>

#include "algorithms/fgextract.h"
#include "presets/rle.h"

using namespace FgExtractFixture;

namespace {

// Reads one byte per pixel, so the image has to be 8-bit with one channel; x and y are not checked
// against its size.
int at(const QImage &grey, int x, int y)
{
    return grey.constScanLine(y)[x];
}

// Bitwise CRC-32 as PNG chunks carry it, needed for headers no image writer would produce. For
// each bit, 0u - (crc & 1u) is either zero or all ones, so the polynomial is applied just when the
// bit shifted out is set.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

// The slots share one harness. It is set up once, and cleanup() closes the photo after each test
// function and each data row, so no row starts with the strokes or masks of the one before.
class TestFgExtract : public QObject {
    Q_OBJECT
private:
    Harness h;

    // Strokes on the working size: a colour at a few points of each half.
    void paint(QColor left, QColor right)
    {
        // A reference into the preset: the strokes land where extract() reads them, without
        // passing through any view.
        QImage &lines = h.fg().lines;
        // Clearing first makes the given colours the only seeds in the picture.
        lines.fill(Qt::transparent);
        // The points follow the size of the stroke image, not of the photo. At 1024 x 512 they are
        // (256, 256) and (256, 128) on the left, (768, 256) and (768, 384) on the right.
        const int w = lines.width(), ht = lines.height();
        for (const QPoint &p : {QPoint(w / 4, ht / 2), QPoint(w / 4, ht / 4)}) {
            // A default constructed QColor is invalid and means that this half gets no stroke at
            // all.
            if (left.isValid())
                lines.setPixelColor(p, left);
        }
        for (const QPoint &p : {QPoint(3 * w / 4, ht / 2), QPoint(3 * w / 4, 3 * ht / 4)}) {
            if (right.isValid())
                lines.setPixelColor(p, right);
        }
    }

private slots:
    void initTestCase()
    {
        // A failed check here makes Qt Test skip all the test functions, so none runs without its
        // temporary folder.
        QVERIFY(h.dir.isValid());
        h.setUp();
    }
    void cleanupTestCase() { h.tearDown(); }
    void cleanup() { h.closePhoto(); }

    void commands()
    {
        using namespace FgExtractAlgo;
        // The whole text is compared, because the order of the commands and the image indices in
        // brackets decide which image each step works on.
        QCOMPARE(watershedCommand(),
                 QStringLiteral("+blur[0] 0.2% -gradient_norm[-1] -fill[-1] \"1/(1+i^2)\" "
                                "-watershed[1] [2] -reverse[-2,-1]"));
        // The argument is a float, and 0.3f is really 0.3000000119; the text must show the short
        // number without that tail.
        QCOMPARE(blurCommand(30 / 100.0f), QStringLiteral("-blur 0.3%"));
        // Zero still gives a complete command rather than an empty string.
        QCOMPARE(blurCommand(0 / 100.0f), QStringLiteral("-blur 0%"));
        QCOMPARE(blurCommand(5 * 0.003f), QStringLiteral("-blur 0.015%"));
        QCOMPARE(blurCommand(10 * 0.0042f), QStringLiteral("-blur 0.042%"));
    }

    void seedLabels_data()
    {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<int>("label");
        // The labels are what the watershed floods from: 127 for background, 255 for object, and 0
        // for a pixel still to be decided.
        QTest::newRow("background stroke") << qRgba(255, 0, 0, 255) << 127;
        QTest::newRow("background edge, alpha 128") << qRgba(255, 0, 0, 128) << 127;
        QTest::newRow("object stroke") << qRgba(0, 255, 0, 255) << 255;
        // The two colours are treated differently: a half transparent red pixel still seeds the
        // background, a half transparent green one seeds nothing. The last two segmentation rows
        // depend on this.
        QTest::newRow("object edge, alpha 128") << qRgba(0, 255, 0, 128) << 0;
        QTest::newRow("nothing") << qRgba(0, 0, 0, 0) << 0;
    }
    void seedLabels()
    {
        QFETCH(QRgb, pixel);
        QFETCH(int, label);
        QCOMPARE(FgExtractAlgo::seedLabel(pixel), label);
    }

    // The watershed on the installed G'MIC: which seeds flood where.
    void segmentation_data()
    {
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("right");
        QTest::addColumn<int>("leftMask");
        QTest::addColumn<int>("rightMask");
        // With no background seed there is nothing to cut away, so the mask is full, whether or
        // not the object was marked.
        QTest::newRow("no strokes: all object") << QColor() << QColor() << 255 << 255;
        QTest::newRow("object strokes only: all object") << QColor(0, 255, 0) << QColor() << 255 << 255;
        QTest::newRow("object and a soft background edge") << QColor(0, 255, 0) << QColor(255, 0, 0, 128) << 255 << 0;
        // The green points are too transparent to seed, which leaves the background as the only
        // label, and it floods both halves.
        QTest::newRow("a soft object edge seeds nothing") << QColor(0, 255, 0, 128) << QColor(255, 0, 0) << 0 << 0;
    }
    void segmentation()
    {
        QFETCH(QColor, left);
        QFETCH(QColor, right);
        QFETCH(int, leftMask);
        QFETCH(int, rightMask);
        // 160 x 80 scaled to fit 1024 x 1024 grows by 6.4, which gives the 1024 x 512 expected
        // below.
        QVERIFY(h.open(twoRegions(160, 80)));
        // 77 is neither of the two values a finished mask holds, so a pixel that extract() failed
        // to write would show up in the checks.
        h.fg().mask.fill(77);
        h.fg().maskSmoothed.fill(77);
        paint(left, right);
        h.tool()->extract(h.document());
        const QImage &mask = h.fg().mask;
        const QImage &smoothed = h.fg().maskSmoothed;
        // The working copy fits 1024 x 1024.
        QCOMPARE(mask.size(), QSize(1024, 512));
        // The samples lie near the left and right borders on the middle row, far from the centre
        // where the two floods meet and smoothing may change values.
        for (const QImage *m : {&mask, &smoothed}) {
            QCOMPARE(at(*m, 60, 256), leftMask);
            QCOMPARE(at(*m, 960, 256), rightMask);
        }
        // Every pixel is decided.
        QCOMPARE(countValue(mask, 0) + countValue(mask, 255), 1024 * 512);
        // The preset keeps a compressed copy beside each mask. Both must be renewed in the same
        // run, or a later restore would bring back an older mask.
        QCOMPARE(h.fg().cMask, Rle::compress32(mask));
        QCOMPARE(h.fg().cMaskSmoothed, Rle::compress32(smoothed));
    }

    void noSmoothingKeepsTheThresholdedMask()
    {
        QVERIFY(h.open(twoRegions(160, 80)));
        paint(QColor(0, 255, 0), QColor(255, 0, 0));
        // Zero has to bypass smoothing entirely: the second mask equals the first one pixel for
        // pixel.
        h.fg().s1EdgeSmooth = 0;
        h.tool()->extract(h.document());
        QCOMPARE(h.fg().maskSmoothed, h.fg().mask);
        // Two masks that are full everywhere would also be equal, so this makes sure that the
        // background stroke really removed something.
        QVERIFY(countValue(h.fg().mask, 0) > 0);
    }

    void extendAndBlur_data()
    {
        QTest::addColumn<int>("extend");
        QTest::addColumn<int>("blur");
        // Only the direction of the change is fixed, as the exact count depends on how the filters
        // treat the edge.
        QTest::addColumn<int>("change"); // -1 fewer opaque pixels, 0 same, 1 more
        QTest::newRow("nothing") << 0 << 0 << 0;
        QTest::newRow("extend +100 grows") << 100 << 0 << 1;
        QTest::newRow("extend -100 shrinks") << -100 << 0 << -1;
        // Blur turns fully opaque edge pixels into partly opaque ones. The count takes only the
        // value 255, so it falls although the mask spreads outwards.
        QTest::newRow("blur softens") << 0 << 100 << -1;
    }
    void extendAndBlur()
    {
        QFETCH(int, extend);
        QFETCH(int, blur);
        QFETCH(int, change);
        QVERIFY(h.open(twoRegions(400, 300)));
        FgExtractPreset &fg = h.fg();
        // The painted mask has the size of the photo itself, unlike the stroke image, which has
        // the working size.
        fg.maskPainted = QImage(400, 300, QImage::Format_Grayscale8);
        fg.maskPainted.fill(0);
        // The painter is a temporary and ends with this statement, so the mask is no longer being
        // painted on when the tool reads it.
        QPainter(&fg.maskPainted).fillRect(QRect(100, 80, 200, 140), Qt::white);
        // No dialog moves the steps here, so the test states the current step itself before it
        // asks for step 2.
        fg.currStep = 1;
        fg.s3Extend = extend;
        fg.s3Blur = blur;
        QVERIFY(h.tool()->stepChanged(2));
        // The margin around the cutout leaves room for extension and blur. It comes from the photo
        // size and is cut to whole pixels, so the sizes below can be exact.
        const int t = int(FgExtractAlgo::objectMargin(QSize(400, 300)));
        // rect keeps the bare bounds of the painted area; the margin is added to the object images
        // and to currRect only.
        QCOMPARE(fg.rect, QRect(100, 80, 200, 140));
        QCOMPARE(fg.object.size(), QSize(200 + 2 * t, 140 + 2 * t));
        QCOMPARE(fg.maskObject.size(), fg.object.size());
        // Moving the origin back by t keeps the object over the place it was cut from: painted
        // pixel (100, 80) sits at (t, t) in the object.
        QCOMPARE(fg.currRect, QRectF(100 - t, 80 - t, 200 + 2 * t, 140 + 2 * t));
        const int opaque = countValue(fg.maskObject, 255);
        const int painted = 200 * 140;
        // Turns the counts into a sign. 200 * 140 is 28000, so exactly 28000 opaque pixels give 0,
        // more give 1 and fewer give -1.
        QCOMPARE(opaque > painted ? 1 : opaque < painted ? -1 : 0, change);
        // The object's alpha is the mask.
        QCOMPARE(qAlpha(fg.object.pixel(fg.object.width() / 2, fg.object.height() / 2)),
                 at(fg.maskObject, fg.maskObject.width() / 2, fg.maskObject.height() / 2));
        // The corner belongs to the margin, so the match is also checked outside the painted
        // block.
        QCOMPARE(qAlpha(fg.object.pixel(0, 0)), at(fg.maskObject, 0, 0));
        QCOMPARE(fg.cMaskObject, Rle::compress32(fg.maskObject));
    }

    void largeCutoutsWorkAtHalfSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("extend");
        QTest::addColumn<int>("blur");
        QTest::addColumn<QSize>("work");
        // Without extension and blur there is no filter to speed up, so even a large cutout keeps
        // its size.
        QTest::newRow("both zero") << QSize(4000, 3500) << 0 << 0 << QSize(4000, 3500);
        // The rows turn on the sum of the sides: 4000 + 3500 = 7500 is halved, while 3500 + 3500 =
        // 7000 in the last row is not.
        QTest::newRow("extend") << QSize(4000, 3500) << 5 << 0 << QSize(2000, 1750);
        QTest::newRow("blur") << QSize(4000, 3500) << 0 << 10 << QSize(2000, 1750);
        // 4001 / 2 = 2000.5 and 3001 / 2 = 1500.5 both go up, to 2001 and 1501. A negative
        // extension counts as work just like a positive one.
        QTest::newRow("odd sides round") << QSize(4001, 3001) << -3 << 0 << QSize(2001, 1501);
        QTest::newRow("7000 exactly") << QSize(3500, 3500) << 5 << 10 << QSize(3500, 3500);
    }
    void largeCutoutsWorkAtHalfSize()
    {
        QFETCH(QSize, size);
        QFETCH(int, extend);
        QFETCH(int, blur);
        QFETCH(QSize, work);
        QCOMPARE(FgExtractAlgo::blurExtendSize(size, extend, blur), work);
    }

    void largeMaskRunsWhole()
    {
        QVERIFY(h.open(twoRegions(4000, 3500)));
        FgExtractPreset &fg = h.fg();
        // Takes the real step with a big picture, where the function tested above may choose a
        // smaller working size.
        fg.maskPainted = QImage(4000, 3500, QImage::Format_Grayscale8);
        fg.maskPainted.fill(0);
        QPainter(&fg.maskPainted).fillRect(QRect(200, 100, 3600, 3300), Qt::white);
        fg.currStep = 1;
        fg.s3Extend = 50;
        QVERIFY(h.tool()->stepChanged(2));
        // Whatever size the filters worked at, the mask must come back at the object's size,
        // because it serves as its alpha.
        QCOMPARE(fg.maskObject.size(), fg.object.size());
        // Extension by 50 has to leave more than the painted 11,880,000 pixels opaque; a mask not
        // brought back to full size would fall far short.
        QVERIFY(countValue(fg.maskObject, 255) > 3600 * 3300);
    }

    void paintedBounds_data()
    {
        QTest::addColumn<QRect>("painted");
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("nothing") << QRect() << QRect();
        // An area one pixel high or wide counts as nothing and gives a null rectangle; 2 x 2 in
        // the last row is the smallest block accepted here.
        QTest::newRow("one pixel high") << QRect(3, 5, 20, 1) << QRect();
        QTest::newRow("one pixel wide") << QRect(3, 5, 1, 20) << QRect();
        QTest::newRow("a block") << QRect(3, 5, 2, 2) << QRect(3, 5, 2, 2);
    }
    void paintedBounds()
    {
        QFETCH(QRect, painted);
        QFETCH(QRect, bounds);
        QImage mask(40, 30, QImage::Format_Grayscale8);
        mask.fill(0);
        // A grey of 9 out of 255 is enough: faintly painted pixels belong to the bounds as well.
        if (!painted.isNull())
            QPainter(&mask).fillRect(painted, QColor(9, 9, 9));
        QCOMPARE(FgExtractAlgo::paintedBounds(mask), bounds);
    }

    void emptyMaskRefusesTheBackgroundStep()
    {
        QVERIFY(h.open(twoRegions(120, 60)));
        FgExtractPreset &fg = h.fg();
        fg.maskPainted = QImage(120, 60, QImage::Format_Grayscale8);
        fg.maskPainted.fill(0);
        fg.currStep = 1;
        // The tool answers false and must not leave a half made object in the preset.
        QVERIFY(!h.tool()->stepChanged(2));
        QVERIFY(fg.object.isNull());
        QPainter(&fg.maskPainted).fillRect(QRect(10, 10, 50, 1), Qt::white);
        QVERIFY(!h.tool()->stepChanged(2));
        QVERIFY(fg.object.isNull());
    }

    void keepPlacement_data()
    {
        QTest::addColumn<QRectF>("placed");
        QTest::addColumn<QSizeF>("oldSize");
        QTest::addColumn<QSizeF>("newSize");
        QTest::addColumn<QRectF>("expected");
        // Centre (200, 100) of 400 x 200 -> relative (1, 1) of the half sizes -> (100, 200) of
        // 200 x 400; k = 600 / 600 = 1.
        QTest::newRow("landscape to portrait") << QRectF(150, 50, 100, 100) << QSizeF(400, 200)
                                              << QSizeF(200, 400) << QRectF(50, 150, 100, 100);
        // k = 300 / 600 = 0.5, then the 150 high object is fitted into 100.
        QTest::newRow("scaled then fitted") << QRectF(0, 0, 200, 300) << QSizeF(300, 300)
                                           << QSizeF(200, 100) << QRectF(100.0 / 3, 0, 200.0 / 3, 100);
    }
    void keepPlacement()
    {
        // Second row traced: the centre (100, 150) of 300 x 300 is (2/3, 1) of the half sizes, so
        // it moves to (66.67, 50) in 200 x 100. The object shrinks to 100 x 150, then to 66.67 x
        // 100 to fit, and its left edge lands at 66.67 - 33.33 = 33.33.
        QFETCH(QRectF, placed);
        QFETCH(QSizeF, oldSize);
        QFETCH(QSizeF, newSize);
        QFETCH(QRectF, expected);
        const QRectF r = FgExtractAlgo::keepPlacement(placed, QRectF(QPointF(0, 0), oldSize), newSize);
        // Thirds have no exact binary value, so the sides are compared with a tolerance; on
        // failure the four numbers are printed.
        QVERIFY2(std::abs(r.x() - expected.x()) < 1e-3 && std::abs(r.y() - expected.y()) < 1e-3
                     && std::abs(r.width() - expected.width()) < 1e-3
                     && std::abs(r.height() - expected.height()) < 1e-3,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        // Holds for any row added later: the object is never larger than the new background.
        QVERIFY(r.width() <= newSize.width() + 1e-3 && r.height() <= newSize.height() + 1e-3);
    }

    void backgroundPictures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("loads");
        QTest::newRow("6000 x 5000 is limited") << "large" << true;
        QTest::newRow("corrupt file") << "corrupt" << false;
        QTest::newRow("header declaring 60000 x 60000") << "bomb" << false;
        QTest::newRow("missing file") << "missing" << false;
    }
    void backgroundPictures()
    {
        QFETCH(QString, kind);
        QFETCH(bool, loads);
        Document *doc = h.open(twoRegions(120, 60));
        QVERIFY(doc);
        // The file is named after the kind. No branch below writes one for "missing", so that path
        // leads nowhere.
        const QString path = h.dir.filePath(kind + QStringLiteral(".png"));
        if (kind == QLatin1String("large")) {
            // 6000 x 5000 x 3 is 90,000,000 bytes, above the 78,643,200 checked below, so the
            // picture must be made smaller on loading.
            QImage big(6000, 5000, QImage::Format_RGB888);
            big.fill(QColor(10, 200, 30));
            QVERIFY(big.save(path));
        } else if (kind == QLatin1String("corrupt")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The signature is right, so the file is recognised as PNG and fails only when its
            // chunks are read.
            file.write("\x89PNG\r\n\x1a\nthis is not a picture");
        } else if (kind == QLatin1String("bomb")) {
            // A PNG header that declares 60000 x 60000 RGBA pixels and nothing behind it.
            QByteArray ihdr("IHDR", 4);
            {
                // QDataStream writes big-endian by default, which is the byte order of PNG. The
                // type stands in front of the fields because the checksum covers both.
                QDataStream s(&ihdr, QIODevice::Append);
                // Eight bits per channel and colour type 6 (RGBA) make 60000 x 60000 x 4, about
                // 14.4 GB, a size to be refused before memory is asked for.
                s << quint32(60000) << quint32(60000) << quint8(8) << quint8(6) << quint8(0)
                  << quint8(0) << quint8(0);
            }
            QByteArray header("\x89PNG\r\n\x1a\n", 8);
            {
                QDataStream s(&header, QIODevice::Append);
                // A chunk length counts the data alone: two 4-byte sides and five single bytes
                // make 13, without the type or the checksum.
                s << quint32(13);
                s.writeRawData(ihdr.constData(), ihdr.size());
                s << crc32(ihdr);
                // A little compressed data follows, far too little for the declared size.
                const QByteArray idat = QByteArray("IDAT", 4) + QByteArray(16, '\0');
                s << quint32(16);
                s.writeRawData(idat.constData(), idat.size());
                s << crc32(idat);
                s << quint32(0);
                s.writeRawData("IEND", 4);
                s << crc32(QByteArray("IEND", 4));
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(header);
        }
        // Shares its pixels with the document until one of them changes, so it still shows the old
        // background if loading replaces or alters the image.
        const QImage before = doc->preset.mainImg;
        FgExtractPreset &fg = h.fg();
        fg.toneMode = 1;
        fg.bgPath = path;
        const bool ok = h.tool()->loadBackground(doc, false);
        QCOMPARE(ok, loads);
        if (loads) {
            const QImage &bg = doc->preset.mainImg;
            // The product is widened to 64 bits before it is compared with the limit.
            QVERIFY(qint64(bg.width()) * bg.height() * 3 <= 78643200);
            QVERIFY(bg.width() < 6000);
            QCOMPARE(bg.format(), QImage::Format_RGB888);
            QCOMPARE(fg.loadedBgPath, path);
            // A crop left over from the previous picture would not fit the new size, so it is
            // reset to the whole background.
            QCOMPARE(doc->preset.cropPreset.rect, QRectF(0, 0, bg.width(), bg.height()));
            // The picture has a single colour, so its mean stays the same however far it was
            // scaled down.
            QCOMPARE(fg.toneColor, (rgb8{10, 200, 30}));
        } else {
            // The background shown before stays.
            QCOMPARE(doc->preset.mainImg, before);
            // bgPath is the wish and loadedBgPath the success: after a failure the second stays
            // empty although the first was set.
            QVERIFY(fg.loadedBgPath.isEmpty());
        }
    }

    void toneColourIsThePictureMean()
    {
        Document *doc = h.open(twoRegions(100, 50));
        QVERIFY(doc);
        h.tool()->toneFromBackground(doc);
        // (20 + 230) / 2, (30 + 220) / 2, (90 + 120) / 2 with integer division.
        QCOMPARE(h.fg().toneColor, (rgb8{125, 125, 105}));
        // In mode 0 the tone is taken from the chosen background colour and the picture no longer
        // matters.
        h.fg().toneMode = 0;
        h.fg().bgColor = rgb8{1, 2, 3};
        h.tool()->updateToneColor(doc);
        QCOMPARE(h.fg().toneColor, (rgb8{1, 2, 3}));
    }

    // An object shown twice its own size is baked at half size rather than enlarged.
    void bakingNeverEnlargesTheObject()
    {
        Document *doc = h.open(twoRegions(200, 100));
        QVERIFY(doc);
        FgExtractPreset &fg = h.fg();
        fg.maskPainted = QImage(200, 100, QImage::Format_Grayscale8);
        fg.maskPainted.fill(0);
        QPainter(&fg.maskPainted).fillRect(QRect(60, 30, 80, 40), Qt::white);
        fg.currStep = 1;
        fg.s3Blur = 0;
        QVERIFY(h.tool()->stepChanged(2));
        fg.currStep = 2;
        const QRectF placed = fg.currRect;
        // Doubles the shown size without touching the object's pixels. To show them one to one the
        // background has to shrink by the same factor, from 200 x 100 to 100 x 50.
        fg.currRect = QRectF(placed.x(), placed.y(), placed.width() * 2, placed.height() * 2);
        // A normal bake returns a null image: its result goes into the document, where the three
        // pictures and the crop must agree on the new size.
        QVERIFY(h.tool()->renderResult(false).isNull());
        QCOMPARE(doc->preset.originImg.size(), QSize(100, 50));
        QCOMPARE(doc->preset.mainImg.size(), QSize(100, 50));
        QCOMPARE(doc->preset.mainFileImg.size(), QSize(100, 50));
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(0, 0, 100, 50));
        // The renderer may not hold on to a result made for the document as it was before the
        // bake.
        QVERIFY(!handedViews().renderer->resultImage());
    }

    void transparentResultLeavesTheBackgroundOut()
    {
        Document *doc = h.open(twoRegions(200, 100));
        QVERIFY(doc);
        FgExtractPreset &fg = h.fg();
        fg.maskPainted = QImage(200, 100, QImage::Format_Grayscale8);
        fg.maskPainted.fill(0);
        QPainter(&fg.maskPainted).fillRect(QRect(60, 30, 80, 40), Qt::white);
        fg.currStep = 1;
        fg.s3Blur = 0;
        QVERIFY(h.tool()->stepChanged(2));
        fg.currStep = 2;
        // The transparent variant hands the picture back to the caller instead of storing it in
        // the document.
        const QImage result = h.tool()->renderResult(true);
        QCOMPARE(result.size(), QSize(200, 100));
        QVERIFY(result.hasAlphaChannel());
        // (2, 2) is far outside the painted block and must be clear; (100, 50) is its centre and
        // must be fully opaque.
        QCOMPARE(qAlpha(result.pixel(2, 2)), 0);
        QCOMPARE(qAlpha(result.pixel(100, 50)), 255);
        // The flag applies to one render only. Left set, it would drop the background from the
        // next one too.
        QVERIFY(!h.fg().transparentRender);
        // The photo itself is untouched.
        QCOMPARE(doc->preset.originImg.size(), QSize(200, 100));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included below for
// the test to link.
TESSARO_TEST_MAIN(TestFgExtract)
#include "tst_fgextract.moc"
