/*
 * Paints graduated and radial region masks into small grey images and checks single pixels, whole
 * rows or the full mask against levels worked out from the geometry. A test fills a RegionPreset,
 * hands it to a painter with a view transform and an origin, and reads the bytes back through
 * at(). Region points are given in image coordinates; the transform is applied first and the
 * origin subtracted afterwards. Apart from the null-mask and colour-image cases, the masks start
 * from blankMask(), whose filler exposes pixels that a painter left out.
 */
#include "testsupport.h"

#include "presets/regionpreset.h"
#include "render/regionmasks.h"

namespace {

// Grayscale8 holds one byte per pixel, so x indexes the scan line directly. There is no range
// check on x: callers must stay inside the mask. The tests widen the result to int so that both
// sides of a QCOMPARE have the same type.
uchar at(const QImage &mask, int x, int y)
{
    return mask.constScanLine(y)[x];
}

// The filler is neither 0 nor 255, so a pixel left unpainted fails the checks for either end
// level.
QImage blankMask(int w, int h)
{
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(77); // the painters must overwrite every byte
    return mask;
}

} // namespace

class TestRegionMasks : public QObject {
    Q_OBJECT
private slots:
    void graduatedRunsFromWhiteToBlack_data()
    {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("finish");
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<QPoint>("before");
        QTest::addColumn<QPoint>("middle");
        QTest::addColumn<QPoint>("beyond");

        // The ramp runs along x from 20 to 60. The probes lie off the line's own row, y = 10,
        // because the level must depend only on the distance along the line, not across it.
        QTest::newRow("left to right") << QPointF(20, 10) << QPointF(60, 10) << QTransform()
                                       << QPointF() << QPoint(19, 5) << QPoint(40, 5)
                                       << QPoint(61, 30);
        // The start has the larger y, so white is at the bottom: row 38 lies before the start at
        // 35 and row 4 beyond the finish at 5.
        QTest::newRow("bottom to top") << QPointF(5, 35) << QPointF(5, 5) << QTransform()
                                       << QPointF() << QPoint(70, 38) << QPoint(0, 20)
                                       << QPoint(10, 4);
        // Image points halved by the view, then moved by the origin.
        QTest::newRow("scaled and shifted")
            << QPointF(60, 0) << QPointF(140, 0) << QTransform::fromScale(0.5, 0.5)
            << QPointF(10, 0) << QPoint(19, 0) << QPoint(40, 10) << QPoint(61, 39);
    }
    void graduatedRunsFromWhiteToBlack()
    {
        QFETCH(QPointF, start);
        QFETCH(QPointF, finish);
        QFETCH(QTransform, transform);
        QFETCH(QPointF, origin);
        QFETCH(QPoint, before);
        QFETCH(QPoint, middle);
        QFETCH(QPoint, beyond);

        RegionPreset region;
        region.startPoint = start;
        region.finishPoint = finish;
        QImage mask = blankMask(80, 40);
        paintGraduatedMask(mask, region, transform, origin);

        QCOMPARE(mask.format(), QImage::Format_Grayscale8);
        QCOMPARE(mask.size(), QSize(80, 40));
        QCOMPARE(int(at(mask, before.x(), before.y())), 255);
        QCOMPARE(int(at(mask, beyond.x(), beyond.y())), 0);
        // Halfway the half cosine is at half strength (sampled at the pixel's centre).
        QVERIFY(qAbs(int(at(mask, middle.x(), middle.y())) - 127) <= 8);
    }

    // Checks the whole ramp instead of three probes: white up to the start, never rising on the
    // way, black from the finish on. Pixel 9 has its centre at 9.5, just before the start at 10,
    // and pixel 50 has its centre at 50.5, just past the finish at 50.
    void graduatedFallsSteadily()
    {
        RegionPreset region;
        region.startPoint = QPointF(10, 0);
        region.finishPoint = QPointF(50, 0);
        QImage mask = blankMask(64, 3);
        paintGraduatedMask(mask, region, QTransform(), QPointF());
        for (int x = 1; x < 64; ++x)
            QVERIFY2(at(mask, x, 1) <= at(mask, x - 1, 1), qPrintable(QString::number(x)));
        for (int x = 0; x <= 9; ++x)
            QCOMPARE(int(at(mask, x, 2)), 255);
        for (int x = 50; x < 64; ++x)
            QCOMPARE(int(at(mask, x, 0)), 0);
        // Invert, feather and rotation belong to the radial filter only.
        QImage other = blankMask(64, 3);
        region.invert = false;
        region.feather = 0;
        region.rotate = 45;
        paintGraduatedMask(other, region, QTransform(), QPointF());
        QCOMPARE(other, mask);
    }

    void degenerateGraduatedPaintsSomething()
    {
        RegionPreset region;
        // Equal points give the gradient no direction. Either end level is accepted for a pixel,
        // but the filler of 77 or an in-between grey is not.
        region.startPoint = region.finishPoint = QPointF(5, 5);
        QImage mask = blankMask(16, 16);
        paintGraduatedMask(mask, region, QTransform(), QPointF());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                QVERIFY(at(mask, x, y) == 0 || at(mask, x, y) == 255);
    }

    void nullMaskIsLeftAlone()
    {
        RegionPreset region;
        // The ellipse is valid, so the null mask is the only reason for the radial painter to do
        // nothing.
        region.ellipse = QRectF(2, 2, 10, 10);
        QImage mask;
        paintGraduatedMask(mask, region, QTransform(), QPointF());
        paintRadialMask(mask, region, QTransform(), QPointF());
        QVERIFY(mask.isNull());
    }

    void radialEllipse_data()
    {
        QTest::addColumn<bool>("invert");
        // The unturned ellipse spans x 20 to 60 and y 20 to 40. Turned by 90 degrees it spans x 30
        // to 50 and y 10 to 50, so (40, 47) moves inside and (55, 30) outside; a painter that
        // ignored the rotation would fail on both.
        QTest::addColumn<float>("rotate");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QPoint>("outside");
        // Ellipse 40 × 20 centred at (40, 30) in a 80 × 60 mask, feather 0.
        QTest::newRow("inverted") << true << 0.0f << QPoint(57, 30) << QPoint(40, 18);
        QTest::newRow("not inverted") << false << 0.0f << QPoint(57, 30) << QPoint(40, 18);
        // Turned by 90 degrees the long axis is vertical.
        QTest::newRow("rotated") << true << 90.0f << QPoint(40, 47) << QPoint(55, 30);
    }
    void radialEllipse()
    {
        QFETCH(bool, invert);
        QFETCH(float, rotate);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);

        RegionPreset region;
        region.ellipse = QRectF(20, 20, 40, 20);
        region.feather = 0;
        region.invert = invert;
        region.rotate = rotate;
        QImage mask = blankMask(80, 60);
        paintRadialMask(mask, region, QTransform(), QPointF());

        // With invert set the ellipse is black and its surroundings white; without it the levels
        // swap.
        const int in = invert ? 0 : 255;
        const int out = 255 - in;
        QCOMPARE(int(at(mask, 40, 30)), in);
        QCOMPARE(int(at(mask, inside.x(), inside.y())), in);
        QCOMPARE(int(at(mask, outside.x(), outside.y())), out);
        QCOMPARE(int(at(mask, 0, 0)), out);
        QCOMPARE(int(at(mask, 79, 59)), out);
    }

    void featherWidensTheEdge()
    {
        RegionPreset region;
        region.ellipse = QRectF(20, 20, 40, 20);
        region.invert = true;
        region.feather = 0;
        QImage sharp = blankMask(80, 60);
        paintRadialMask(sharp, region, QTransform(), QPointF());
        region.feather = 100;
        QImage soft = blankMask(80, 60);
        paintRadialMask(soft, region, QTransform(), QPointF());

        // Feather 0: a sharp step at the ellipse; feather 100: a ramp from the centre outwards,
        // reaching beyond the ellipse by a tenth of its width.
        QCOMPARE(int(at(sharp, 58, 30)), 0);
        QCOMPARE(int(at(sharp, 61, 30)), 255);
        // Column 50 is halfway from the centre at 40 to the edge at 60, where the sharp mask is
        // still plain black.
        QVERIFY(at(soft, 50, 30) > 0 && at(soft, 50, 30) < 255);
        QVERIFY(at(soft, 61, 30) < 255);
        // A tenth of the width of 40 is 4, so the ramp ends near 64: column 61 is still below
        // white and column 66 has reached it.
        QCOMPARE(int(at(soft, 66, 30)), 255);
        // Starts one past the centre column, since the level rises only from there outwards when
        // inverted.
        for (int x = 41; x < 80; ++x)
            QVERIFY(at(soft, x, 30) >= at(soft, x - 1, 30));
    }

    void radialFollowsTheTransform()
    {
        RegionPreset region;
        region.ellipse = QRectF(40, 40, 80, 40);
        region.feather = 0;
        region.invert = false;
        QImage mask = blankMask(80, 60);
        // Halved by the view and drawn with the origin at (10, 0): centre at (30, 30).
        paintRadialMask(mask, region, QTransform::fromScale(0.5, 0.5), QPointF(10, 0));
        QCOMPARE(int(at(mask, 30, 30)), 255);
        // The halved ellipse has half axes of 20 and 10 and so spans x 10 to 50 and y 20 to 40;
        // the probes lie one or two pixels either side of its edges.
        QCOMPARE(int(at(mask, 48, 30)), 255);
        QCOMPARE(int(at(mask, 52, 30)), 0);
        QCOMPARE(int(at(mask, 30, 19)), 0);
    }

    // Qt paints the gradients into Grayscale8 directly; the levels are those of a colour painting
    // converted to grey, give or take the rounding of a few pixels.
    void greyPaintingMatchesColourPainting_data()
    {
        QTest::addColumn<bool>("radial");
        QTest::newRow("graduated") << false;
        QTest::newRow("radial") << true;
    }
    void greyPaintingMatchesColourPainting()
    {
        QFETCH(bool, radial);
        RegionPreset region;
        region.startPoint = QPointF(7, 3);
        region.finishPoint = QPointF(60, 41);
        region.ellipse = QRectF(10, 5, 50, 30);
        region.rotate = 30;
        region.feather = 70;
        // Both painters share one signature, so a single function pointer serves both rows. The
        // region carries the settings of both kinds, and each painter takes the ones it needs.
        const auto paint = radial ? paintRadialMask : paintGraduatedMask;
        QImage grey = blankMask(72, 48);
        paint(grey, region, QTransform(), QPointF());
        // This image is not filled beforehand, so the comparison relies on the painter overwriting
        // every pixel, alpha included.
        QImage colour(72, 48, QImage::Format_ARGB32);
        paint(colour, region, QTransform(), QPointF());
        const QImage converted = colour.convertToFormat(QImage::Format_Grayscale8);
        const int difference = TestSupport::maxChannelDifference(grey, converted);
        // A negative result fails as well, so the lower bound is not redundant.
        QVERIFY2(difference >= 0 && difference <= 1, qPrintable(QString::number(difference)));
    }

    void ellipseWithoutWidthHasNoInside_data()
    {
        QTest::addColumn<bool>("invert");
        QTest::newRow("inverted") << true;
        QTest::newRow("not inverted") << false;
    }
    void ellipseWithoutWidthHasNoInside()
    {
        QFETCH(bool, invert);
        RegionPreset region;
        // A width of 0 with a height of 20 encloses no area. Every pixel must take the outside
        // level, even along the line x = 20 where the ellipse has collapsed.
        region.ellipse = QRectF(20, 10, 0, 20);
        region.invert = invert;
        QImage mask = blankMask(40, 40);
        paintRadialMask(mask, region, QTransform(), QPointF());
        const int out = invert ? 255 : 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                QCOMPARE(int(at(mask, x, y)), out);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file,
// not in a header.
TESSARO_TEST_MAIN(TestRegionMasks)
#include "tst_regionmasks.moc"
