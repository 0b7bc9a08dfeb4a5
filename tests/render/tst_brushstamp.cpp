/*
 * Tests the round brush stamp: its gradient and pen after set-up, the mask it renders, the stamps
 * it lays along a path and the cursor it draws. Geometry is checked through a paint device whose
 * engine stores shapes instead of drawing them, so a test lets the stamp paint on it and then
 * reads the recorded lists. Pixel results are checked on real QImages. The tests also confirm that
 * several painter settings are back in place after a call, and that pens follow the screen factor
 * when the stamp was built to do so.
 */
#include <QPaintDevice>
#include <QPaintEngine>
#include <cmath>
#include <limits>

#include "app/globals.h"
#include "render/brushstamp.h"
#include "testsupport.h"

#include "../gui/guitest.h"

namespace {

// Records what a painter draws, in device coordinates, so the geometry of stamps and cursor
// lines can be checked without reading pixels.
class RecordingEngine : public QPaintEngine
{
public:
    // One record serves both lists: ellipses leave line empty and lines leave rect empty.
    struct Shape {
        QRectF rect;    // ellipse bounds or filled rectangle, device coordinates
        QLineF line;    // device coordinates
        QColor color;   // pen colour
        qreal width;    // pen width
    };

    // Claiming every feature stops QPainter from emulating transforms or gradients itself. Shapes
    // arrive untransformed with the transform sent as state, which is why the draw functions below
    // map them.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    // QPainter reports just what has changed since the last update, so other values must keep what
    // they held before. Reading a state that isn't flagged dirty would be wrong.
    void updateState(const QPaintEngineState &s) override
    {
        if (s.state() & DirtyTransform)
            transform = s.transform();
        if (s.state() & DirtyPen)
            pen = s.pen();
        if (s.state() & DirtyCompositionMode)
            mode = s.compositionMode();
    }
    using QPaintEngine::drawEllipse;
    using QPaintEngine::drawLines;
    using QPaintEngine::drawRects;
    // Overriding one overload hides the others, hence the using lines above. The integer versions
    // in the base class convert their shapes and end up in the functions overridden here.
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            // fills and fillModes grow together, so an index in one belongs to the same index in
            // the other.
            fills << transform.mapRect(rects[i]);
            fillModes << mode;
        }
    }
    void drawEllipse(const QRectF &r) override { ellipses << Shape{transform.mapRect(r), {}, pen.color(), pen.widthF()}; }
    void drawLines(const QLineF *l, int count) override
    {
        for (int i = 0; i < count; ++i)
            lines << Shape{{}, transform.map(l[i]), pen.color(), pen.widthF()};
    }
    // Pixmaps and polygons aren't recorded; a shape drawn that way would show as a missing entry
    // in the counts.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}

    QTransform transform;
    QPen pen;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    QList<QRectF> fills;
    QList<QPainter::CompositionMode> fillModes;
    QList<Shape> ellipses;
    QList<Shape> lines;
};

class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    // paintEngine() is const but has to return a pointer that can be changed, so the engine is
    // mutable. It belongs to the device, and its lists can still be read after the painter has
    // ended.
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            // The metrics agree with each other: 1000 pixels at 96 dpi are about 264 mm. Together
            // with a pixel ratio of 1 this keeps recorded coordinates equal to logical ones.
            return 1000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 264;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }
};

QList<qreal> centresX(const QList<QRectF> &rects)
{
    QList<qreal> xs;
    for (const QRectF &r : rects)
        xs << r.center().x();
    return xs;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// Lets a test table hold painter paths. The macro specialises a Qt template, so it must stand
// outside the unnamed namespace and before the path column is added.
Q_DECLARE_METATYPE(QPainterPath)

namespace {

} // namespace

class TestBrushStamp : public QObject
{
    Q_OBJECT

private slots:
    void setup_data();
    void setup();
    void renderMask_data();
    void renderMask();
    void stroke_data();
    void stroke();
    void strokePaints();
    void fillLighten();
    void cursor_data();
    void cursor();
    void scaledPens_data();
    void scaledPens();
};

// The stop values fit 1 - hardness / 200 with hardness held to at least 0.5: 50 gives 0.75, 100
// gives 0.5, and anything from 0 to 0.5 gives 0.9975.
void TestBrushStamp::setup_data()
{
    QTest::addColumn<float>("size");
    QTest::addColumn<float>("hardness");
    QTest::addColumn<float>("opacity");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<float>("dpi");
    QTest::addColumn<double>("stop");
    QTest::addColumn<int>("grey");
    QTest::addColumn<int>("rim");
    QTest::addColumn<int>("penWidth");

    QTest::newRow("hardness 0") << 10.f << 0.f << 100.f << false << 1.f << double(0.9975f) << 255 << 0 << 20;
    QTest::newRow("hardness 0.25") << 10.f << 0.25f << 100.f << false << 1.f << double(0.9975f) << 255 << 0 << 20;
    QTest::newRow("hardness 0.49") << 10.f << 0.49f << 100.f << false << 1.f << double(0.9975f) << 255 << 0 << 20;
    QTest::newRow("hardness 0.5") << 10.f << 0.5f << 100.f << false << 1.f << double(0.9975f) << 255 << 0 << 20;
    QTest::newRow("hardness 100") << 10.f << 100.f << 100.f << false << 1.f << 0.5 << 255 << 0 << 20;
    QTest::newRow("opacity 100 inverted") << 10.f << 50.f << 100.f << true << 1.f << 0.75 << 0 << 255 << 20;
    QTest::newRow("opacity 50") << 10.f << 50.f << 50.f << false << 1.f << 0.75 << 127 << 0 << 20;
    // Half opacity gives 127 in both directions: 127.5 is truncated after the inversion, as 255 -
    // 127 would be 128.
    QTest::newRow("opacity 50 inverted") << 10.f << 50.f << 50.f << true << 1.f << 0.75 << 127 << 255 << 20;
    // The pen is the brush's diameter cut to whole pixels: 12.6 x 2 = 25.2 becomes 25, and with
    // factor 2 the 50.4 becomes 50.
    QTest::newRow("pen width truncated") << 12.6f << 50.f << 100.f << false << 1.f << 0.75 << 255 << 0 << 25;
    QTest::newRow("pen width scaled") << 12.6f << 50.f << 100.f << false << 2.f << 0.75 << 255 << 0 << 50;
    // Opacity above 100 counts as 100, and NaN ends up as black instead of an arbitrary grey.
    QTest::newRow("opacity beyond range") << 10.f << 50.f << 300.f << false << 1.f << 0.75 << 255 << 0 << 20;
    QTest::newRow("NaN opacity") << 10.f << 50.f << kNaN << false << 1.f << 0.75 << 0 << 0 << 20;
}

void TestBrushStamp::setup()
{
    QFETCH(float, size);
    QFETCH(float, hardness);
    QFETCH(float, opacity);
    QFETCH(bool, invert);
    QFETCH(float, dpi);
    QFETCH(double, stop);
    QFETCH(int, grey);
    QFETCH(int, rim);
    QFETCH(int, penWidth);

    // The screen factor applies until the end of the function, so it also covers the unscaled
    // stamp at the bottom, which has to ignore it.
    GuiTest::FactorScope scoped(dpi);
    BrushStamp stamp(true);
    stamp.setup(50, 100, 100, !invert); // set-up replaces a previous one completely
    stamp.setup(size, hardness, opacity, invert);

    QCOMPARE(stamp.radius, size);
    QVERIFY(std::abs(stamp.innerRadius - size * stop) < 1e-4);
    QCOMPARE(stamp.center(), QPointF(0, 0));
    QCOMPARE(stamp.focalPoint(), QPointF(0, 0));
    // The stamp's own radius field hides the gradient's method of that name, so the call needs the
    // base class name. Both must hold the same size.
    QCOMPARE(stamp.QRadialGradient::radius(), qreal(size));

    const QGradientStops stops = stamp.stops();
    QCOMPARE(stops.size(), 3);
    // The middle colour is flat up to the second stop and then fades to the rim colour at the
    // edge.
    QCOMPARE(stops[0].first, 0.0);
    QVERIFY(std::abs(stops[1].first - stop) < 1e-6);
    QCOMPARE(stops[2].first, 1.0);
    QCOMPARE(stops[0].second, QColor(grey, grey, grey));
    QCOMPARE(stops[1].second, QColor(grey, grey, grey));
    QCOMPARE(stops[2].second, QColor(rim, rim, rim));

    QCOMPARE(stamp.pen.width(), penWidth);
    QCOMPARE(stamp.pen.color(), QColor(Qt::white));
    QCOMPARE(stamp.pen.capStyle(), Qt::RoundCap);
    QCOMPARE(stamp.pen.joinStyle(), Qt::RoundJoin);

    BrushStamp unscaled(false);
    unscaled.setup(size, hardness, opacity, invert);
    QCOMPARE(unscaled.pen.width(), int(size * 2));
}

// The side fits the truncated diameter plus one: 7.6 gives 15 + 1 = 16. A side of 0 stands for a
// null mask, and centre isn't read in those rows.
void TestBrushStamp::renderMask_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("centre");

    QTest::newRow("radius 10") << 10.f << false << 21 << 255;
    QTest::newRow("radius 10 inverted") << 10.f << true << 21 << 0;
    QTest::newRow("radius 7.6") << 7.6f << false << 16 << 255;
    QTest::newRow("radius 0") << 0.f << false << 1 << 0;
    QTest::newRow("negative radius") << -5.f << false << 0 << -1;
    QTest::newRow("NaN radius") << kNaN << false << 0 << -1;
    // A radius this large has no usable image size and must give a null mask, like NaN and
    // negative radii.
    QTest::newRow("absurd radius") << 1e30f << false << 0 << -1;
}

void TestBrushStamp::renderMask()
{
    QFETCH(float, radius);
    QFETCH(bool, invert);
    QFETCH(int, side);
    QFETCH(int, centre);

    BrushStamp stamp(false);
    stamp.setup(radius, 100, 100, invert);
    const QImage mask = stamp.renderMask();
    if (side == 0) {
        QVERIFY(mask.isNull());
        return;
    }
    QCOMPARE(mask.size(), QSize(side, side));
    QCOMPARE(mask.format(), QImage::Format_Grayscale8);
    // Truncation puts the sample for radius 7.6 at pixel 7, well within the flat part, which at
    // hardness 100 reaches half the radius.
    const int c = int(radius);
    QCOMPARE(qGray(mask.pixel(c, c)), centre);
    // Outside the circle: the untouched last row and column stay black; inside the stamp square
    // the gradient's rim colour continues.
    QCOMPARE(qGray(mask.pixel(side - 1, side - 1)), 0);
    // For a side of 1 this pixel is the last one too, which was checked just above.
    if (side > 1)
        QCOMPARE(qGray(mask.pixel(0, 0)), invert ? 255 : 0);
}

// Stamps are spaced a tenth of the radius apart: 2 for radius 20, 5 for radius 50. Both ends of
// the path get one.
void TestBrushStamp::stroke_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<float>("radius");
    QTest::addColumn<QList<qreal>>("xs");

    QPainterPath ten(QPointF(0, 0));
    ten.lineTo(10, 0);
    QTest::newRow("length 10, radius 20") << ten << 20.f << QList<qreal>{0, 2, 4, 6, 8, 10};
    QTest::newRow("length 10, radius 50: step 5") << ten << 50.f << QList<qreal>{0, 5, 10};
    // lineTo skips a repeated point, so the second element is moved onto the first.
    QPainterPath point(QPointF(5, 5));
    point.lineTo(6, 6);
    point.setElementPositionAt(1, 5, 5);
    QTest::newRow("zero length: one stamp at the end") << point << 20.f << QList<qreal>{5};
    QTest::newRow("empty path") << QPainterPath() << 20.f << QList<qreal>{};
    // No spacing would never finish: only the end stamp.
    QTest::newRow("radius 0") << ten << 0.f << QList<qreal>{10};
    QTest::newRow("negative radius") << ten << -4.f << QList<qreal>{10};
}

// The stamps are expected at path coordinates although the painter is moved by 300, and the
// painter must come back as it was handed over.
void TestBrushStamp::stroke()
{
    QFETCH(QPainterPath, path);
    QFETCH(float, radius);
    QFETCH(QList<qreal>, xs);

    BrushStamp stamp(false);
    stamp.setup(radius, 50, 100, false);
    RecordingDevice device;
    QPainter painter(&device);
    // The caller's own transform does not move the stamps.
    painter.translate(300, 300);
    // Taken before the stroke, to compare with afterwards. Composition mode and antialiasing are
    // compared with the painter's defaults, which weren't changed here.
    const QTransform before = painter.transform();

    stamp.stroke(&painter, path, QPainter::CompositionMode_Lighten);

    const QList<QRectF> &fills = device.engine.fills;
    QCOMPARE(fills.size(), xs.size());
    const QList<qreal> got = centresX(fills);
    for (int i = 0; i < xs.size(); ++i) {
        QVERIFY2(std::abs(got[i] - xs[i]) < 1e-3, qPrintable(QString("stamp %1 at %2").arg(i).arg(got[i])));
        QCOMPARE(fills[i].width(), 2.0 * radius);
        QCOMPARE(device.engine.fillModes[i], QPainter::CompositionMode_Lighten);
    }
    QCOMPARE(painter.transform(), before);
    QCOMPARE(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
    QVERIFY(!painter.testRenderHint(QPainter::Antialiasing));
}

// Hardness 100 makes the inner 3 of the 6 pixels fully white, so the pixels along the path reach
// 255. The two black samples lie 9 pixels away from it, beyond the radius.
void TestBrushStamp::strokePaints()
{
    BrushStamp stamp(false);
    stamp.setup(6, 100, 100, false);
    QImage image(40, 20, QImage::Format_Grayscale8);
    image.fill(0);
    QPainterPath path(QPointF(10, 10));
    path.lineTo(30, 10);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        stamp.stroke(&painter, path, QPainter::CompositionMode_Lighten);
    }
    for (int x = 10; x <= 30; x += 5)
        QCOMPARE(qGray(image.pixel(x, 10)), 255);
    QCOMPARE(qGray(image.pixel(20, 1)), 0);
    QCOMPARE(qGray(image.pixel(1, 10)), 0);
}

void TestBrushStamp::fillLighten()
{
    // Lighten keeps the brighter of stamp and picture: the flat middle of a full stamp shows,
    // the inverted one leaves the picture alone.
    for (const bool invert : {false, true}) {
        BrushStamp stamp(false);
        stamp.setup(10, 100, 100, invert);
        QImage image(21, 21, QImage::Format_RGB32);
        image.fill(QColor(100, 100, 100));
        {
            QPainter painter(&image);
            stamp.fillLighten(&painter, QRectF(0, 0, 21, 21));
            // Checked inside the block, since the mode can be asked for only while the painter is
            // active.
            QCOMPARE(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
        }
        QCOMPARE(qGray(image.pixel(10, 10)), invert ? 100 : 255);
    }
}

// Ring radii are listed in drawing order: the two dark edges, then the light ring over them; the
// inner ring follows in the same way. Line counts cover two passes of four ticks, plus two centre
// lines per pass once the inner radius reaches 12 with the inner ring off.
void TestBrushStamp::cursor_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<float>("inner");
    QTest::addColumn<bool>("cross");
    QTest::addColumn<bool>("innerRing");
    QTest::addColumn<QList<qreal>>("ringRadii");
    QTest::addColumn<int>("lineCount");

    // Outer ring at 24 with its dark edges at trunc(24 ± 0.75).
    QTest::newRow("rings, no cross") << 25.7f << 11.9f << false << true << QList<qreal>{24, 23, 24, 10, 9, 10} << 0;
    QTest::newRow("inner 11.9: ticks only") << 25.7f << 11.9f << true << false << QList<qreal>{24, 23, 24} << 8;
    QTest::newRow("inner 12: centre cross") << 25.7f << 12.f << true << false << QList<qreal>{24, 23, 24} << 12;
    // NaN counts as radius 0, and 0.75 either side of it truncates to 0 as well, so the six rings
    // collapse to a point.
    QTest::newRow("NaN radius") << kNaN << kNaN << true << true << QList<qreal>{0, 0, 0, 0, 0, 0} << 8;
    // Radii round down to even: 11 draws at 10, and an inner ring of 10 has no centre cross.
    QTest::newRow("radius 11: ring at 10") << 11.f << 4.f << true << true << QList<qreal>{10, 9, 10, 4, 3, 4} << 8;
    QTest::newRow("inner 10: marks, no cross") << 25.7f << 10.f << true << true
                                               << QList<qreal>{24, 23, 24, 10, 9, 10} << 8;
}

void TestBrushStamp::cursor()
{
    QFETCH(float, radius);
    QFETCH(float, inner);
    QFETCH(bool, cross);
    QFETCH(bool, innerRing);
    QFETCH(QList<qreal>, ringRadii);
    QFETCH(int, lineCount);

    BrushStamp stamp(false);
    // The fields are set directly, without set-up, so the cursor is drawn from these two radii
    // alone. This also lets NaN through to the drawing code.
    stamp.radius = radius;
    stamp.innerRadius = inner;
    const QPointF centre(100, 200);

    RecordingDevice device;
    {
        QPainter painter(&device);
        // An unusual brush shows whether the caller's brush is put back after the rings are drawn.
        painter.setBrush(Qt::red);
        stamp.drawCursor(&painter, centre, cross, innerRing);
        QCOMPARE(painter.brush().color(), QColor(Qt::red));
    }
    const auto &ellipses = device.engine.ellipses;
    QCOMPARE(ellipses.size(), ringRadii.size());
    for (int i = 0; i < ringRadii.size(); ++i) {
        QCOMPARE(ellipses[i].rect.center(), centre);
        QCOMPARE(ellipses[i].rect.width(), 2 * ringRadii[i]);
        QCOMPARE(ellipses[i].width, 0.75);
    }
    if (ringRadii.size() >= 3) {
        QCOMPARE(ellipses[0].color, QColor(0, 0, 0, 75));
        QCOMPARE(ellipses[2].color, QColor(255, 255, 255, 100));
    }
    // The inner ring is drawn with stronger colours than the outer one: alpha 100 against 75 for
    // dark, 150 against 100 for light.
    if (ringRadii.size() == 6) {
        QCOMPARE(ellipses[3].color, QColor(0, 0, 0, 100));
        QCOMPARE(ellipses[5].color, QColor(255, 255, 255, 150));
    }

    const auto &lines = device.engine.lines;
    QCOMPARE(lines.size(), lineCount);
    if (lineCount > 0) {
        // First pass dark and 2 wide, second pass white; the right tick runs from R + 1.5 to
        // R − 1.5, truncated, around the pixel centre.
        QCOMPARE(lines.first().color, QColor(0, 0, 0, 150));
        QCOMPARE(lines.first().width, 2.0);
        QCOMPARE(lines.last().color, QColor(Qt::white));
        // The last four lines of the first pass are the ticks, starting with the right one; centre
        // lines come before them. That is index 0 of 8 lines and index 2 of 12. With r = 24 the
        // tick runs from 125.5 to 122.5 at y 200.5.
        const QLineF right = lines[lineCount / 2 - 4].line;
        const qreal r = ringRadii.value(2);
        if (std::isfinite(radius))
            QCOMPARE(right, QLineF(100.5 + std::trunc(r + 1.5), 200.5, 100.5 + std::trunc(r - 1.5), 200.5));
    }

    // The cross cursor alone: the same lines, no rings.
    RecordingDevice crossOnly;
    {
        QPainter painter(&crossOnly);
        stamp.drawCrossCursor(&painter, centre);
    }
    QVERIFY(crossOnly.engine.ellipses.isEmpty());
    // Here the inner radius alone decides about the centre lines, as there is no ring option. NaN
    // fails the comparison and gives 8.
    QCOMPARE(crossOnly.engine.lines.size(), stamp.innerRadius >= 12 ? 12 : 8);
}

// A stamp that follows the screen factor widens the ring pens by it and the cross pens by it,
// the light cross pen truncated to whole pixels.
void TestBrushStamp::scaledPens_data()
{
    QTest::addColumn<float>("factor");
    QTest::addColumn<qreal>("ringPen");
    QTest::addColumn<qreal>("darkCross");
    QTest::addColumn<qreal>("lightCross");
    QTest::newRow("1") << 1.f << 0.75 << 2.0 << 1.0;
    QTest::newRow("2") << 2.f << 1.5 << 4.0 << 2.0;
    // This row tells the pens apart: 0.75 and 2 are multiplied exactly to 0.9375 and 2.5, while
    // 1.25 is cut to 1.
    QTest::newRow("1.25") << 1.25f << 0.9375 << 2.5 << 1.0;
}

void TestBrushStamp::scaledPens()
{
    QFETCH(float, factor);
    QFETCH(qreal, ringPen);
    QFETCH(qreal, darkCross);
    QFETCH(qreal, lightCross);
    GuiTest::FactorScope scope(factor);
    BrushStamp stamp(true);
    stamp.radius = 40;
    // An inner radius of 20 is above the limit of 12, so the centre lines are drawn as well and
    // there are six lines per pass.
    stamp.innerRadius = 20;
    RecordingDevice device;
    {
        QPainter painter(&device);
        stamp.drawCursor(&painter, QPointF(100, 100), true, true);
    }
    QVERIFY(!device.engine.ellipses.isEmpty());
    for (const auto &ring : device.engine.ellipses)
        QCOMPARE(ring.width, ringPen);
    const auto &lines = device.engine.lines;
    QCOMPARE(lines.size(), 12);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(lines[i].width, darkCross);
        QCOMPARE(lines[i + 6].width, lightCross);
    }
}

TESSARO_TEST_MAIN(TestBrushStamp)
#include "tst_brushstamp.moc"
