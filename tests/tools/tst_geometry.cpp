// The geometry correction: the shared formulas, the transform and inner rectangle the GPU view
// and the view fitting use, the CPU correction and the reduced preview while the tool is open.
#include "testsupport.h"
#include "documents.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

#include "app/busywait.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/framingpresets.h"
#include "render/geometrycorrection.h"
#include "tools/geometry.h"
#include "render/rgbbands.h"

namespace {

// Every pixel different: the position can be read back from the colour.
QImage codedImage(int width, int height)
{
    // Rows of an RGB888 image are padded to a multiple of four bytes, so each one is fetched with
    // scanLine instead of being computed from the width.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Red and green hold the low eight bits of x and y, and blue holds the next four bits
            // of each. (300, 700) becomes 44, 188 and (1 << 4) | 2 = 18. The code is unique up to
            // 4096 in each direction, which covers the largest photo used here, 4000 x 3000.
            line[3 * x] = uchar(x & 255);
            line[3 * x + 1] = uchar(y & 255);
            line[3 * x + 2] = uchar(((x >> 8) << 4) | (y >> 8));
        }
    }
    return image;
}

// The defaults correct nothing but have constrainCrop on: verticalKeystone gets its cut rectangle
// without setting it. Tests that want the whole frame have to turn it off.
GeometryPreset geometry()
{
    return GeometryPreset();
}

} // namespace

// Checks the correction from its formulas up to whole documents. The slots share one
// GeometryCorrection, so buffers from one test are still there in the next and must not show in
// its result. A test that calls setSource has to end with restoreSource, because a kept source
// changes what compute does and nullDocumentsAreIgnored expects none.
class TestGeometry : public QObject {
    Q_OBJECT

    GeometryCorrection tool;

private slots:
    // Qt Test calls this before each test function and each data row, so the global factor is 1
    // whatever ran before.
    void init() { dpiFactor = 1.0f; }

    void defaultsChangeNothing()
    {
        const QImage photo = codedImage(320, 240);
        QImage out;
        tool.computeOne(photo, out, geometry());
        QCOMPARE(out, photo);
        GeometryPreset free = geometry();
        free.constrainCrop = false;
        tool.computeOne(photo, out, free);
        QCOMPARE(out, photo);

        QRectF rect(0, 0, 320, 240);
        // A transform that is not the identity shows that it is left alone when there is nothing
        // to correct, and not reset.
        QTransform passed = QTransform::fromTranslate(3, 4);
        GeometryCorrection::computeTransform(rect, geometry(), passed);
        QCOMPARE(rect, QRectF(0, 0, 320, 240));
        QCOMPARE(passed, QTransform::fromTranslate(3, 4));
    }

    void positiveDistortionCutsTheEdges_data()
    {
        QTest::addColumn<int>("distortion");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1") << 1 << QSize(400, 300);
        QTest::newRow("30") << 30 << QSize(400, 300);
        QTest::newRow("100") << 100 << QSize(400, 300);
        // Odd sides tell the integer half size from the exact one: 301 / 2 is 150, not 150.5.
        QTest::newRow("100 odd") << 100 << QSize(301, 199);
        QTest::newRow("-100") << -100 << QSize(400, 300);
        QTest::newRow("-1") << -1 << QSize(400, 300);
    }

    void positiveDistortionCutsTheEdges()
    {
        QFETCH(int, distortion);
        QFETCH(QSize, size);
        const int w = size.width();
        const int h = size.height();
        const GeometryCorrection::Edges e = GeometryCorrection::distortionSafeEdges(w, h, distortion);
        if (distortion > 0) {
            // Even a distortion of 1 must cost at least one pixel on each side, because the edge
            // middles already sample outside the photo. Negative values sample inside, so the full
            // frame remains.
            QVERIFY(e.left >= 1 && e.top >= 1);
            QVERIFY(e.right <= w - 1 && e.bottom <= h - 1);
            QVERIFY(e.right > e.left && e.bottom > e.top);
        } else {
            QCOMPARE(e.left, 0);
            QCOMPARE(e.top, 0);
            QCOMPARE(e.right, w);
            QCOMPARE(e.bottom, h);
        }
        // The corners are fixed points of the remap.
        const GeometryCorrection::Remap remap = GeometryCorrection::remapFor(w, h, distortion);
        // (The centre is the integer half size: the far corners are at twice that.)
        const double fw = 2 * (w / 2), fh = 2 * (h / 2);
        // For 301 x 199 the far corner tested is (300, 198). map takes floats, so the corners are
        // compared with a tolerance and not for equality.
        for (const QPointF corner : {QPointF(0, 0), QPointF(fw, 0), QPointF(0, fh), QPointF(fw, fh)}) {
            const QPointF mapped = remap.map(float(corner.x()), float(corner.y()));
            QVERIFY2(QLineF(mapped, corner).length() < 1e-2, qPrintable(QString::number(mapped.x())));
        }
        // The GPU view's variant centres on the exact half size; its corners are fixed too.
        const GeometryCorrection::Remap exact = GeometryCorrection::remapFor(w, h, distortion, true);
        QVERIFY(QLineF(exact.map(float(w), float(h)), QPointF(w, h)).length() < 1e-2);
        // Positive pulls in: the edge middles sample outside; negative samples inside.
        const QPointF top = remap.map(float(w / 2), 0);
        QVERIFY(distortion > 0 ? top.y() < 0 : top.y() > 0);

        QRectF rect(0, 0, w, h);
        QTransform transform;
        GeometryPreset g = geometry();
        g.distortion = distortion;
        GeometryCorrection::computeTransform(rect, g, transform);
        QCOMPARE(rect, QRectF(e.left, e.top, e.right - e.left, e.bottom - e.top));
        // A matrix cannot express this remap. Distortion therefore shows up only as a smaller
        // rectangle, and the transform remains the identity.
        QVERIFY(transform.isIdentity());

        const QImage photo = codedImage(w, h);
        QImage out;
        tool.computeOne(photo, out, g);
        // The rectangle from computeTransform and the image from computeOne must agree in size,
        // since the view is fitted by the one and shows the other.
        QCOMPARE(out.size(), rect.size().toSize());
        // The centre stays where it was.
        const QPoint centre(w / 2 - e.left, h / 2 - e.top);
        // The cut moves the origin by (left, top), so the photo's centre is looked up at that much
        // less in the result.
        QCOMPARE(out.pixel(centre), photo.pixel(w / 2, h / 2));
    }

    void wideDistortionDoesNotOverflow()
    {
        // 46,341 squared does not fit 32 bits.
        const GeometryCorrection::Remap remap = GeometryCorrection::remapFor(50000, 20000, 50);
        QVERIFY(remap.radius > 0 && std::isfinite(remap.radius));
        // The radius is the diagonal times 35 / distortion: about 53,852 x 0.7 = 37,696. Products
        // of the sides have to be formed in a wider type than int, as 50,000 squared is 2.5
        // billion.
        QVERIFY(qAbs(remap.radius - float(std::sqrt(50000.0 * 50000 + 20000.0 * 20000) * 35 / 50)) < 1);
        QVERIFY(remap.scale > 1 && std::isfinite(remap.scale));
    }

    void verticalKeystone()
    {
        const int w = 400, h = 300;
        GeometryPreset g = geometry();
        g.vertical = 100;
        QRectF rect(0, 0, w, h);
        QTransform transform;
        // One call does two things: it turns the identity into the keystone mapping and narrows
        // rect to the part that is picture in every row.
        GeometryCorrection::computeTransform(rect, g, transform);
        // Top corners in by 0.075 W and up by 0.1875 H, bottom ones out and down.
        QCOMPARE(transform.map(QPointF(0, 0)), QPointF(30, -56));
        QCOMPARE(transform.map(QPointF(w, 0)), QPointF(370, -56));
        QCOMPARE(transform.map(QPointF(w, h)), QPointF(430, 356));
        QCOMPARE(transform.map(QPointF(0, h)), QPointF(-30, 356));
        // Inner rectangle: the narrowed top edge, the full height.
        QCOMPARE(rect, QRectF(30, 0, 340, 300));
    }

    void aspectScalesAboutTheCentre_data()
    {
        QTest::addColumn<int>("aspect");
        QTest::addColumn<double>("sx");
        QTest::addColumn<double>("sy");
        // The full setting changes each side by a tenth, one up and the other down; the sign picks
        // which one grows.
        QTest::newRow("100") << 100 << 0.9 << 1.1;
        QTest::newRow("-100") << -100 << 1.1 << 0.9;
    }

    void aspectScalesAboutTheCentre()
    {
        QFETCH(int, aspect);
        QFETCH(double, sx);
        QFETCH(double, sy);
        GeometryPreset g = geometry();
        g.aspect = aspect;
        // With the cut off the rectangle stays the full frame, although one direction shrinks and
        // leaves a margin.
        g.constrainCrop = false;
        QRectF rect(0, 0, 400, 300);
        QTransform transform;
        GeometryCorrection::computeTransform(rect, g, transform);
        // The point lies 100 right of and 100 below the centre (200, 150). For aspect 100 it goes
        // to (290, 260), for -100 to (310, 240).
        const QPointF p = transform.map(QPointF(300, 250));
        QVERIFY(qAbs(p.x() - (200 + 100 * sx)) < 1e-4);
        QVERIFY(qAbs(p.y() - (150 + 100 * sy)) < 1e-4);
        QCOMPARE(rect, QRectF(0, 0, 400, 300));
    }

    void flipsAloneKeepTheWholeFrame_data()
    {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("horizontal") << true << false;
        QTest::newRow("vertical") << false << true;
        QTest::newRow("both") << true << true;
    }

    void flipsAloneKeepTheWholeFrame()
    {
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        GeometryPreset g = geometry();
        g.flipHorizontal = horizontal;
        g.flipVertical = vertical;
        QRectF rect(0, 0, 400, 300);
        QTransform transform;
        GeometryCorrection::computeTransform(rect, g, transform);
        // A mirrored frame covers exactly itself, so there is nothing to cut even with
        // constrainCrop on.
        QCOMPARE(rect, QRectF(0, 0, 400, 300));

        const QImage photo = codedImage(40, 30);
        QImage out;
        tool.computeOne(photo, out, g);
        QCOMPARE(out.size(), photo.size());
        // A flip about the exact centre samples pixel centres: a mirror, up to the rounding of
        // the painter's bilinear filter.
        QVERIFY(TestSupport::maxChannelDifference(out, photo.mirrored(horizontal, vertical)) <= 1);
    }

    void rotationCutsAnInnerRectangle()
    {
        GeometryPreset g = geometry();
        g.angle = 5;
        QRectF rect(0, 0, 400, 300);
        QTransform transform;
        GeometryCorrection::computeTransform(rect, g, transform);
        QVERIFY(rect.x() > 0 && rect.y() > 0);
        QVERIFY(rect.right() < 400 && rect.bottom() < 300);
        // Every corner of the inner rectangle is picture.
        const QTransform back = transform.inverted();
        // These corners are positions in the corrected picture; the inverse gives the photo point
        // shown there, which must lie within 400 x 300. A corner may sit right on the border,
        // hence the small allowance for rounding.
        for (const QPointF corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
            const QPointF source = back.map(corner);
            QVERIFY(source.x() >= -1e-6 && source.x() <= 400 + 1e-6);
            QVERIFY(source.y() >= -1e-6 && source.y() <= 300 + 1e-6);
        }

        // With a photo of one colour, any other colour along the middle row must come from the
        // margin.
        const QImage photo = TestSupport::solidImage(400, 300, QColor(10, 200, 30));
        QImage out;
        tool.computeOne(photo, out, g);
        QVERIFY(!out.isNull());
        // No white margin is left inside the cut (antialiased edge pixels aside).
        for (int x = 1; x < out.width() - 1; x += 7)
            QCOMPARE(out.pixelColor(x, out.height() / 2), QColor(10, 200, 30));
    }

    void innerRectangleWithoutAreaKeepsTheFrame()
    {
        // A very elongated picture turned by 10 degrees has no inner rectangle.
        GeometryPreset g = geometry();
        // At 10 degrees the ends of a 2000 wide picture move up and down by about 1000 x sin 10 =
        // 174, far more than its height of 20. The whole frame is then the fallback, so the result
        // is never an empty image.
        g.angle = 10;
        QRectF rect(0, 0, 2000, 20);
        QTransform transform;
        GeometryCorrection::computeTransform(rect, g, transform);
        QCOMPARE(rect, QRectF(0, 0, 2000, 20));

        const QImage photo = codedImage(2000, 20);
        QImage out;
        tool.computeOne(photo, out, g);
        QCOMPARE(out.size(), QSize(2000, 20));
    }

    void emptyInputChangesNothing()
    {
        GeometryPreset g = geometry();
        // With real corrections set, only the empty size can be what stops the work.
        g.distortion = 40;
        g.angle = 3;
        QRectF rect(0, 0, 0, 0);
        QTransform transform = QTransform::fromScale(2, 2);
        GeometryCorrection::computeTransform(rect, g, transform);
        QCOMPARE(rect, QRectF(0, 0, 0, 0));
        QCOMPARE(transform, QTransform::fromScale(2, 2));
        // The target starts with pixels of its own, so a null result proves that it was replaced
        // and not just left alone.
        QImage out(5, 5, QImage::Format_RGB888);
        tool.computeOne(QImage(), out, g);
        QVERIFY(out.isNull());
    }

    void sourceAndTargetMayBeOneImage()
    {
        GeometryPreset g = geometry();
        // Three corrections at once take the image through both the distortion remap and the
        // transform, so each stage must have finished reading the source before the shared target
        // is replaced.
        g.distortion = 30;
        g.vertical = 20;
        g.angle = 3;
        const QImage photo = codedImage(300, 200);
        QImage separate;
        tool.computeOne(photo, separate, g);
        // This copy shares its pixels with photo until one of them is written to. The later
        // comparison with a fresh image shows that the correction did not write through to photo.
        QImage same = photo;
        tool.computeOne(same, same, g);
        QCOMPARE(same, separate);
        QCOMPARE(photo, codedImage(300, 200));
        // The buffers are reused for the same size and replaced for another.
        tool.computeOne(codedImage(120, 90), separate, g);
        // With the cut on, a 120 wide photo must come out narrower, which a buffer left at the
        // earlier size would not.
        QVERIFY(separate.width() < 120);
    }

    void distortionRemapSamplesBilinearly()
    {
        GeometryPreset g = geometry();
        // A negative distortion samples inside the photo, so the four neighbours read below exist
        // for the chosen points.
        g.distortion = -50;
        g.constrainCrop = false;
        const QImage photo = codedImage(200, 100);
        QImage out;
        tool.computeOne(photo, out, g);
        const GeometryCorrection::Remap remap = GeometryCorrection::remapFor(200, 100, -50);
        for (const QPoint p : {QPoint(10, 10), QPoint(150, 80), QPoint(37, 91)}) {
            const QPointF s = remap.map(float(p.x()), float(p.y()));
            const int x0 = int(std::floor(s.x()));
            const int y0 = int(std::floor(s.y()));
            const float fx = float(s.x()) - x0;
            const float fy = float(s.y()) - y0;
            const auto red = [&](int x, int y) { return float(qRed(photo.pixel(x, y))); };
            // Weights the four neighbours by nearness, first along x and then along y. At fx 0.25
            // and fy 0.5 the left pair counts 0.375 each and the right pair 0.125 each.
            const float expected = (red(x0, y0) * (1 - fx) + red(x0 + 1, y0) * fx) * (1 - fy)
                + (red(x0, y0 + 1) * (1 - fx) + red(x0 + 1, y0 + 1) * fx) * fy;
            // The result is cut to a whole number, not rounded. As the photo is narrower than 256,
            // red is x itself: a sample at x 12.6 gives 12.
            QCOMPARE(qRed(out.pixel(p)), int(expected));
        }
    }

    void reducedPreviewWhileTheToolIsOpen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<float>("scale");
        QTest::addColumn<bool>("reduced");
        // Reduction needs both a large photo and a view scale below 1. The two other rows each
        // lack one of these and are corrected at full size.
        QTest::newRow("4000 x 3000 at 0.5") << QSize(4000, 3000) << 0.5f << true;
        QTest::newRow("1500 x 1000 at 0.5") << QSize(1500, 1000) << 0.5f << false;
        QTest::newRow("4000 x 3000 at 1") << QSize(4000, 3000) << 1.0f << false;
    }

    void reducedPreviewWhileTheToolIsOpen()
    {
        QFETCH(QSize, size);
        QFETCH(float, scale);
        QFETCH(bool, reduced);
        Document doc;
        doc.viewScale = scale;
        doc.preset.geometryPreset.aspect = 50;
        doc.preset.geometryPreset.constrainCrop = false;
        const QImage photo = codedImage(size.width(), size.height());
        doc.preset.mainImg = photo;
        // compute overwrites mainImg, so the tool keeps the uncorrected photo here. Each preview
        // starts from it, and corrections do not pile up.
        tool.setSource(&doc);
        QCOMPARE(tool.source, photo);

        tool.compute(&doc);
        QImage expected;
        if (reduced) {
            // The steps of the reduced path in order: shrink 4000 x 3000 by 0.5, correct the 2000
            // x 1500 picture, then enlarge it by 1 / 0.5 to the old size. The aspect setting has
            // no cut, so the size comes back exactly.
            QImage small = RgbBands::scaleNearest(photo, QSize(qRound(size.width() * scale),
                                                               qRound(size.height() * scale)));
            QCOMPARE(small.size(), QSize(2000, 1500));
            // A second instance computes the expected picture, so it shares no buffers with the
            // tool under test.
            GeometryCorrection other;
            other.computeOne(small, small, doc.preset.geometryPreset);
            expected = RgbBands::scaleNearest(small, QSize(qRound(small.width() / scale),
                                                           qRound(small.height() / scale)));
            // Scaled up by 2 with nearest pixels: 2 x 2 blocks.
            QCOMPARE(doc.preset.mainImg.pixel(10, 20), doc.preset.mainImg.pixel(11, 21));
        } else {
            GeometryCorrection other;
            other.computeOne(photo, expected, doc.preset.geometryPreset);
        }
        QCOMPARE(doc.preset.mainImg, expected);
        // Both images of the preset have to receive the result, or later work on mainFileImg would
        // start from another picture than the one shown.
        QCOMPARE(doc.preset.mainFileImg, doc.preset.mainImg);

        // Closing corrects once at full size and forgets the kept picture.
        tool.restoreSource(&doc);
        QVERIFY(tool.source.isNull());
        GeometryCorrection other;
        QImage full;
        // The reference is computed from the photo and not from the preview, so a result still
        // made of enlarged pixels would differ.
        other.computeOne(photo, full, doc.preset.geometryPreset);
        QCOMPARE(doc.preset.mainImg, full);
    }

    // A large photo is corrected while the window keeps turning its event loop (a full-size
    // correction of 24 MP held it for most of a second), with the same pixels; without a
    // correction the photo itself is the result, at once.
    void largeCorrectionLetsTheWindowPaint_data()
    {
        // The aside column says whether the event loop is expected to turn during compute, which
        // is the case just when there is something to correct.
        QTest::addColumn<int>("distortion");
        QTest::addColumn<float>("angle");
        QTest::addColumn<bool>("aside");
        QTest::newRow("distortion and angle") << 30 << 3.0f << true;
        QTest::newRow("angle") << 0 << -2.0f << true;
        QTest::newRow("no correction") << 0 << 0.0f << false;
    }
    void largeCorrectionLetsTheWindowPaint()
    {
        QFETCH(int, distortion);
        QFETCH(float, angle);
        QFETCH(bool, aside);
        Document doc;
        // No setSource has been called, so the low view scale must not lead to a reduced preview:
        // the expected picture below is corrected at full size.
        doc.viewScale = 0.25f;
        doc.preset.geometryPreset.distortion = distortion;
        doc.preset.geometryPreset.angle = angle;
        const QImage photo = codedImage(3000, 2000);
        doc.preset.mainImg = photo;
        bool turned = false;
        QObject context; // no tick after the test
        // A timer of 0 fires only once an event loop runs. This function does not return to one
        // before the check, so the flag can be set only from within compute, and BusyWait::active
        // tells that a wait was in progress then. In the row without a correction the timer is
        // still pending at the end; it goes with its context, before it could write to the dead
        // local variable.
        QTimer::singleShot(0, &context, [&turned] { turned = BusyWait::active(); });

        tool.compute(&doc);

        QCOMPARE(turned, aside);
        GeometryCorrection other;
        QImage expected;
        other.computeOne(photo, expected, doc.preset.geometryPreset);
        QCOMPARE(doc.preset.mainImg, expected);
        QCOMPARE(doc.preset.mainFileImg, expected);
        // Equal cache keys mean that both images share the same pixel data, so the uncorrected
        // photo was handed on without a copy. A corrected one must have data of its own.
        QCOMPARE(doc.preset.mainImg.cacheKey() == photo.cacheKey(), !aside);
        QCOMPARE(photo, codedImage(3000, 2000));
    }

    void nearestScalingSamplesPixelCentres()
    {
        const QImage photo = codedImage(400, 300);
        const QImage half = RgbBands::scaleNearest(photo, QSize(200, 150));
        // The centre of target pixel x falls on (x + 0.5) x 2 = 2x + 1 in the photo, so (17, 33)
        // reads (35, 67). Taking 2x instead would shift the picture by a pixel.
        for (const QPoint p : {QPoint(0, 0), QPoint(17, 33), QPoint(199, 149)})
            QCOMPARE(half.pixel(p), photo.pixel(2 * p.x() + 1, 2 * p.y() + 1));
        const QImage twice = RgbBands::scaleNearest(half, QSize(400, 300));
        // Going up, pixel 35 has its centre at 35.5 / 2 = 17.75 and reads 17, which makes each
        // source pixel a 2 x 2 block.
        for (const QPoint p : {QPoint(0, 0), QPoint(35, 67), QPoint(399, 299)})
            QCOMPARE(twice.pixel(p), half.pixel(p.x() / 2, p.y() / 2));
        // At the same size the centres coincide, so scaling must be an exact copy.
        QCOMPARE(RgbBands::scaleNearest(photo, QSize(400, 300)), photo);
    }

    void bandedDrawingMatchesOnePainter()
    {
        const QImage photo = codedImage(300, 500);
        QTransform transform;
        // QTransform applies the last call first: the picture's centre goes to the origin, is
        // scaled and turned there, and is then moved back to (150, 250).
        transform.translate(150, 250);
        transform.rotate(7);
        transform.scale(1.1, 0.9);
        transform.translate(-150, -250);
        const auto hints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform;
        QImage banded(300, 500, QImage::Format_RGB888);
        // The target is new and undefined, so the call also has to fill the corners the turned
        // photo does not reach. Seams between bands would show as differences from the single
        // painter.
        RgbBands::drawTransformed(banded, photo, transform, hints, Qt::white);
        QImage single(300, 500, QImage::Format_RGB888);
        {
            QPainter painter(&single);
            // The fill comes before the transform is set; afterwards it would be turned along with
            // the photo and miss the corners.
            painter.fillRect(single.rect(), Qt::white);
            painter.setRenderHints(hints);
            painter.setTransform(transform);
            painter.drawImage(0, 0, photo);
        }
        QVERIFY(TestSupport::maxChannelDifference(banded, single) <= 1);
    }

    void nullDocumentsAreIgnored()
    {
        tool.compute(nullptr);
        tool.setSource(nullptr);
        tool.restoreSource(nullptr);
        QVERIFY(tool.source.isNull());
    }

    void gridCoversTheWholeView()
    {
        Document doc;
        doc.preset.geometryPreset.showGrid = true;
        QImage canvas(330, 200, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        // Painting on the widget inside its own render pass.
        struct Probe : QWidget {
            Geometry *tool = nullptr;
            Document *doc = nullptr;
            void paintEvent(QPaintEvent *) override { tool->drawOverlay(this, doc); }
        } probe;
        Geometry grid;
        probe.tool = &grid;
        probe.doc = &doc;
        probe.resize(330, 200);
        // DrawChildren alone leaves out the widget's background, which would otherwise cover the
        // black canvas and make every pixel look lit.
        probe.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        // Cells of 50 centred: vertical lines at 15, 65, ... 315.
        const auto lit = [&canvas](int x, int y) {
            // A line at x 15 lies on the border of pixels 14 and 15 and may colour either, so the
            // brighter one counts. Row 120 lies between the horizontal lines.
            return std::max(qGray(canvas.pixel(x - 1, y)), qGray(canvas.pixel(x, y))) > 40;
        };
        QVERIFY(lit(15, 120));
        QVERIFY(lit(315, 120));
        // 40 is in the middle of the cell from 15 to 65.
        QVERIFY(!lit(40, 120));
        doc.preset.geometryPreset.showGrid = false;
        // Cleared again, because the lines of the first pass would still be on the canvas.
        canvas.fill(Qt::black);
        probe.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        QVERIFY(!lit(15, 120));
    }

    void gpuViewSizeFollowsTheCorrection()
    {
        // The engine is a single shared instance, so the document added here has to be closed
        // again at the end. Index 0 is the new document only if the list was empty before.
        Engine *engine = Engine::instance();
        auto *doc = new Document;
        engine->documents.append(doc);
        engine->currentIndex = 0;
        doc->preset.mainImg = codedImage(400, 300);
        doc->preset.geometryPreset.vertical = 100;
        QRectF rect(0, 0, 400, 300);
        QTransform transform;
        engine->geometryCorrection()->computeTransform(rect, doc, transform);
        // The overload that takes a document must give the same cut as verticalKeystone gets from
        // the bare preset: 370 - 30 = 340 wide, at full height.
        QCOMPARE(rect.size(), QSizeF(340, 300));
        closeAllDocuments();
    }
};

TESSARO_TEST_MAIN(TestGeometry)
#include "tst_geometry.moc"
