/*
 * Selects outlines on drawn images and checks what PatchTool derives from them and paints with
 * them. A selection comes first: it yields the span rows and the edge mask, which the tests read
 * directly or use through the drag preview, the dominant colour and the final patch. The images
 * encode positions or flat greys, so a wrong pixel tells where it came from or by how much it was
 * shifted. The inpainting tests pass their outline straight in and compare a partial run with one
 * over the whole image.
 */
#include "testsupport.h"

#include <QSet>

#include "algorithms/patchtool/patchtool.h"

namespace {

// Corners run clockwise on screen from the top left, without repeating the first. The far sides
// are edges, not pixels: left 20 and width 10 cover columns 20 to 29.
QPolygonF square(double left, double top, double width, double height)
{
    return QPolygonF({QPointF(left, top), QPointF(left + width, top), QPointF(left + width, top + height),
                      QPointF(left, top + height)});
}

// Every pixel tells its place: red = x, green = y, blue = 7.
QImage coordinates(int width, int height)
{
    // A byte tells 256 places apart, so neither side may exceed 256; the largest image here is 70
    // x 50.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // Rows are fetched one by one because QImage pads them to a multiple of four bytes.
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar(x);
            row[3 * x + 1] = uchar(y);
            row[3 * x + 2] = 7;
        }
    }
    return image;
}

// Collects the first byte of each pixel, so the mask must have three bytes per pixel, and its
// channels are taken to be equal.
QSet<int> greys(const QImage &mask)
{
    QSet<int> values;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            values.insert(mask.constScanLine(y)[3 * x]);
    return values;
}

} // namespace

// Qt Test runs all the slots on one object, so the tool carries its selection from one data row to
// the next. A test that reads spans or the mask must therefore select its own outline first.
class TestPatchTool : public QObject {
    Q_OBJECT
    PatchTool tool;

private slots:
    void spanRows_data()
    {
        QTest::addColumn<QPolygonF>("outline");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("firstRunEnd");
        // The last row of the rectangle gets no spans, so 10 rows give 9. Runs count from the
        // rectangle's left edge and include their end: 0 to 9 is 10 pixels.
        QTest::newRow("10 x 10 square") << square(20, 10, 10, 10) << 9 << 9;
        // 20.5 to 30.5 is rounded outwards to 20 to 31, 11 pixels, hence 10 span rows and a run
        // ending at 10.
        QTest::newRow("fractional edges widen the rectangle") << square(20.5, 10.5, 10, 10) << 10 << 10;
        // The one row is also the last, so no spans remain; the -1 is not compared.
        QTest::newRow("single row") << square(5, 5, 8, 1) << 0 << -1;
    }
    void spanRows()
    {
        QFETCH(QPolygonF, outline);
        QFETCH(int, rows);
        QFETCH(int, firstRunEnd);
        const QImage image = coordinates(60, 40);
        tool.polygonSelected(&image, outline);
        QCOMPARE(int(tool.spanRows().size()), rows);
        if (rows > 0) {
            QCOMPARE(tool.spanRows()[0].size(), size_t(1));
            QCOMPARE(tool.spanRows()[0][0].first, 0);
            QCOMPARE(tool.spanRows()[0][0].second, firstRunEnd);
        }
    }

    void borderBand_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("band");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("9 x 5") << 9 << 5 << 2 << QList<int>{0, 128, 255};
        QTest::newRow("10 x 5") << 10 << 5 << 2 << QList<int>{0, 128, 255};
        // The band depends on the longer side and grows between 10 and 11; a wider band brings
        // more grey steps into the mask.
        QTest::newRow("11 x 5") << 11 << 5 << 3 << QList<int>{0, 64, 192, 255};
        // A band of 0 leaves the mask black throughout.
        QTest::newRow("3 x 3") << 3 << 3 << 0 << QList<int>{0};
    }
    void borderBand()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, band);
        QFETCH(QList<int>, values);
        QCOMPARE(PatchTool::bandWidth(std::max(width, height)), band);
        const QImage image = coordinates(40, 30);
        tool.polygonSelected(&image, square(10, 10, width, height));
        QCOMPARE(tool.edgeMask().size(), image.size());
        // Compared as whole sets, so an unexpected grey fails the test just as a missing one does.
        const QSet<int> expected(values.begin(), values.end());
        QCOMPARE(greys(tool.edgeMask()), expected);
    }

    // The selection is analysed again when the image size changes, not when it stays.
    void selectionFollowsTheImageSize()
    {
        const QImage small = coordinates(40, 30);
        const QImage large = coordinates(70, 50);
        tool.ensureSelected(&small, square(10, 10, 10, 10));
        QCOMPARE(tool.edgeMask().size(), small.size());
        // The outline is the same as before, which leaves the image size as the one reason to
        // analyse again.
        tool.ensureSelected(&large, square(10, 10, 10, 10));
        QCOMPARE(tool.edgeMask().size(), large.size());
    }

    void dragPreviewClipsAtTheImage_data()
    {
        QTest::addColumn<QPointF>("shift");
        // The source starts at row -3, so the first three target rows stay and the fourth takes
        // source row 0.
        QTest::newRow("partly above") << QPointF(-5, -13);
        // Source columns run from -4 to 5: the first four target columns stay as they were.
        QTest::newRow("partly left") << QPointF(-24, 0);
        // Columns 28 to 37 and rows 16 to 25 fit in 40 x 30, so no limit on the far sides is
        // needed in the check below.
        QTest::newRow("inside") << QPointF(8, 6);
    }
    void dragPreviewClipsAtTheImage()
    {
        QFETCH(QPointF, shift);
        const QImage src = coordinates(40, 30);
        // Starts as a copy of the source, so a pixel left alone still tells its own place.
        QImage dst = src.copy();
        const QPolygonF target = square(20, 10, 10, 10);
        const QPolygonF source = target.translated(shift);
        tool.polygonSelected(&src, target);
        tool.copySpans(&src, &dst, target, source);
        for (int k = 0; k < 10; ++k)
            for (int x = 0; x < 10; ++x) {
                const int sx = 20 + x + int(shift.x());
                const int sy = 10 + k + int(shift.y());
                const uchar *got = dst.constScanLine(10 + k) + 3 * (20 + x);
                // Rows and columns whose source lies outside the image keep the target's pixels;
                // the rectangle's last row is never copied.
                const bool copied = k < 9 && sy >= 0 && sx >= 0;
                QCOMPARE(int(got[0]), copied ? sx : 20 + x);
                QCOMPARE(int(got[1]), copied ? sy : 10 + k);
            }
    }

    // The drag preview reads the source as it was even where it overlaps the target.
    void overlappingDragOnOneImage()
    {
        const QImage original = coordinates(40, 30);
        QImage image = original.copy();
        const QPolygonF target = square(10, 10, 10, 10);
        tool.polygonSelected(&image, target);
        // Source and target share columns 13 to 19 and rows 12 to 19. A pixel read after it was
        // overwritten would tell a place 3 further right and 2 further down than expected.
        tool.copySpans(&image, &image, target, target.translated(3, 2));
        for (int k = 0; k < 9; ++k)
            for (int x = 0; x < 10; ++x) {
                const uchar *got = image.constScanLine(10 + k) + 3 * (10 + x);
                QCOMPARE(int(got[0]), 13 + x);
                QCOMPARE(int(got[1]), 12 + k);
            }
    }

    void dominantColour_data()
    {
        QTest::addColumn<int>("darkPixels");
        QTest::addColumn<int>("expected");
        // The 30 pixels of a 10 x 4 rectangle's three span rows, the dark ones last.
        QTest::newRow("equal counts keep the lower bin") << 15 << 10;
        QTest::newRow("one more light pixel") << 14 << 200;
        QTest::newRow("one more dark pixel") << 16 << 10;
    }
    void dominantColour()
    {
        QFETCH(int, darkPixels);
        QFETCH(int, expected);
        QImage image(10, 4, QImage::Format_RGB888);
        image.fill(QColor(200, 200, 200));
        // Fills backwards from the end of the third row: 15 dark pixels begin at x = 5, y = 1. The
        // fourth row stays light and must not be counted, or 15 dark would lose to 25 light.
        for (int i = 30 - darkPixels; i < 30; ++i)
            image.setPixel(i % 10, i / 10, qRgb(10, 10, 10));
        tool.polygonSelected(&image, square(0, 0, 10, 4));
        // No channel can be -1, so a value that was not written cannot pass for a colour.
        int c0 = -1, c1 = -1, c2 = -1;
        tool.calcMaxHistogramColorInSelected(image, QRect(0, 0, 10, 4), c0, c1, c2);
        QCOMPARE(c0, expected);
        QCOMPARE(c1, expected);
        QCOMPARE(c2, expected);
    }

    // Left half one grey, right half another: the source dropped on the right keeps its texture
    // and takes the left side's level through the shift (a·ΔT + (255 − a)·Δdominant) >> 8.
    void colourShift_data()
    {
        QTest::addColumn<int>("targetGrey");
        QTest::addColumn<int>("sourceGrey");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("expected");
        // Both differences are -1, so the sum is -255 whatever a is, and -255 >> 8 = -1: 101
        // becomes 100. Division would round to 0 and leave 101.
        QTest::newRow("-1 rounds towards minus infinity") << 100 << 101 << 3 << 100;
        // 255 · 10 = 2550 and 2550 >> 8 = 9, so 100 rises to 109 and not to 110.
        QTest::newRow("+10 gives 9") << 110 << 100 << 4 << 109;
        // -2550 >> 8 = -10, one step more than the opposite shift gives, so 110 reaches 100
        // exactly.
        QTest::newRow("-10 gives -10") << 100 << 110 << 4 << 100;
    }
    void colourShift()
    {
        QFETCH(int, targetGrey);
        QFETCH(int, sourceGrey);
        QFETCH(int, side);
        QFETCH(int, expected);
        QImage image(200, 100, QImage::Format_RGB888);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const int g = x < 100 ? targetGrey : sourceGrey;
                image.setPixel(x, y, qRgb(g, g, g));
            }
        // With side 4 the target covers columns 48 to 51 and the source 148 to 151, both far from
        // the change of grey at 100.
        const QPolygonF target = square(50 - side / 2, 40, side, side);
        const QPolygonF source = target.translated(100, 0);
        tool.polygonSelected(&image, target);
        QImage dst = image.copy();
        tool.applyMy(&image, &dst, target, source);
        const QRect r = target.boundingRect().toAlignedRect();
        // A small selection keeps the inpainted surroundings exact; its outline pixels take the
        // a = 255 term, the others the a = 0 term.
        const QSet<int> band = greys(tool.edgeMask().copy(r));
        // Makes sure that the rows with side 4 really reach the outline term, and that side 3 does
        // not.
        QCOMPARE(band.contains(255), side > 3);
        for (int k = 0; k < r.height() - 1; ++k)
            for (int x = r.left(); x <= r.right(); ++x)
                QCOMPARE(qRed(dst.pixel(x, r.top() + k)), expected);
        // The rectangle's last row keeps its pixels.
        QCOMPARE(qRed(dst.pixel(r.left(), r.bottom())), targetGrey);
    }

    // The final patch inpaints only around each outline; there the result is the whole image's.
    void inpaintingAroundEqualsTheWholeImage_data()
    {
        QTest::addColumn<QPolygonF>("outline");
        QTest::newRow("inside") << QPolygonF({{60, 40}, {110, 45}, {95, 90}, {55, 80}});
        QTest::newRow("at the corner") << QPolygonF({{0, 0}, {30, 2}, {20, 25}, {1, 20}});
    }
    void inpaintingAroundEqualsTheWholeImage()
    {
        QFETCH(QPolygonF, outline);
        QImage image(200, 150, QImage::Format_RGB888);
        // A fixed seed and unsigned arithmetic, which wraps by definition, give the same texture
        // on each run.
        quint32 seed = 7;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 3 * image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                // At most 199 + 15 · 3 = 244, so the value fits a byte without wrapping.
                image.scanLine(y)[x] = uchar((x + 2 * y) % 200 + (seed >> 28) * 3);
            }
        const QImage whole = tool.inpaintImage(&image, outline, 3, 11);
        QPoint origin;
        // Sets origin to the place of the part's top left corner in the image; subtracting it
        // turns image coordinates into the part's own.
        const QImage part = tool.inpaintAround(&image, outline, origin);
        // Clipped to the image, since copy() fills what lies outside with zeros. At the corner, -3
        // to 32 across and -3 to 27 down become 33 x 28 pixels from 0, 0.
        const QRect read = outline.boundingRect().toAlignedRect().adjusted(-3, -3, 3, 3).intersected(image.rect());
        QCOMPARE(part.copy(read.translated(-origin)), whole.copy(read));
    }

    void inpaintingOfAnUnhandledFormat()
    {
        TestSupport::MessageCatcher messages;
        // The pixels are left unset, as the format alone decides the outcome expected here.
        const QImage image(8, 8, QImage::Format_RGB16);
        QVERIFY(tool.inpaintImage(&image, square(2, 2, 3, 3), 3, 11).isNull());
        QVERIFY(messages.contains(QStringLiteral("Can't imdecode")));
    }
};

TESSARO_TEST_MAIN(TestPatchTool)
#include "tst_patchtool.moc"
