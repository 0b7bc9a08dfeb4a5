// What the crop tool paints: the composition guides, the frame and its handles, the darkened
// outside. Exact geometry comes from a recording paint device; the look from real QImages.
#include "toolrig.h"
#include "cropfixture.h"

#include <QComboBox>
#include <QPaintEngine>
#include <QPainterPath>

namespace {

// Checks the crop tool's painting in two ways. For exact geometry a QPainter draws on
// RecordingDevice, whose engine takes pen and transform changes in updateState() and appends lines
// and paths, mapped to device coordinates, to its lists; guideLines() and verticalPositions()
// filter these without changing the drawing order, and the tests index into them. For the look,
// tests paint on a QImage or grab the view with a photo open. The inner scopes end the painter
// before its records are read and before the device is destroyed. The stage, the crop tool and
// dpiFactor are shared between tests.
struct Stroke {
    QLineF line;
    QPen pen;
};

// Holds one stroke of the golden spiral in its test, where the path's start and end points show
// whether neighbouring arcs join.
struct Arc {
    QPainterPath path;
    QPen pen;
};

// Keeps every line and path drawn, in device coordinates, with the pen it was drawn with.
class RecordingEngine : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating any: lines and paths arrive
    // untransformed, and the transform comes separately through updateState(), which is why the
    // engine maps them itself.
    RecordingEngine() : QPaintEngine(AllFeatures) {}
    QVector<Stroke> lines;
    QVector<Arc> paths;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // Only the parts flagged as dirty are new, so the last pen and transform are kept for the
    // drawing calls that follow. The pen is stored as set; its width is not scaled by the
    // transform.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyPen)
            pen = state.pen();
        if (state.state() & DirtyTransform)
            transform = state.transform();
    }
    void drawLines(const QLineF *l, int count) override
    {
        for (int i = 0; i < count; ++i)
            lines.append({transform.map(l[i]), pen});
    }
    void drawPath(const QPainterPath &path) override { paths.append({transform.map(path), pen}); }
    // Polygons and pixmaps are dropped, since the tests read lines and paths only.
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    Type type() const override { return User; }

private:
    QPen pen;
    QTransform transform;
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingEngine engine;
    // QPainter needs a mutable engine, but the override is const, hence the cast. The engine is a
    // member, so its records live exactly as long as the device.
    QPaintEngine *paintEngine() const override { return const_cast<RecordingEngine *>(&engine); }

protected:
    // A pixel ratio of 1 keeps painter units equal to device pixels, and 5000 x 5000 holds the
    // largest rectangle drawn here, which reaches x = 3100.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return 5000;
        case PdmHeight: return 5000;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 1000;
        }
    }
};

// Colour alone separates the light line from its dark neighbours, which are black with the same
// alpha of 85.
bool isGuideLight(const QPen &pen)
{
    return pen.color() == QColor(255, 255, 255, 85);
}

// The light (centre) lines of the guides, the one line per guide that lies on its position.
QVector<QLineF> guideLines(const RecordingEngine &engine)
{
    QVector<QLineF> lines;
    for (const Stroke &stroke : engine.lines) {
        if (isGuideLight(stroke.pen))
            lines.append(stroke.line);
    }
    return lines;
}

// Both ends of a vertical guide share one x, so exact equality finds them; horizontal and slanted
// lines drop out.
QVector<double> verticalPositions(const QVector<QLineF> &lines)
{
    QVector<double> xs;
    for (const QLineF &line : lines) {
        if (line.x1() == line.x2())
            xs.append(line.x1());
    }
    return xs;
}

} // namespace

class TestCropOverlay : public QObject {
    Q_OBJECT

    CropStage stage;
    Crop *crop() const { return TestTools::tools()->cropTool(); }

private slots:
    void initTestCase() { stage.setUp(); }
    void cleanupTestCase() { stage.tearDown(); }
    void init() { dpiFactor = 1.0f; }
    void cleanup()
    {
        // handlesGrowWithTheScreenFactor() leaves 1.5 here; the factor is back at 1 before the
        // photo is closed.
        dpiFactor = 1.0f;
        stage.closePhoto();
    }

    void gridIsCentredInCells()
    {
        RecordingDevice device;
        {
            QPainter painter(&device);
            Crop::drawOverlay(&painter, 2, QRectF(40, 10, 330, 120));
        }
        const QVector<double> xs = verticalPositions(guideLines(device.engine));
        // Cells are 50 px: six fit into 330 and the 30 left over is split, so the first line is at
        // 40 + 15 = 55. Down the 120 px height two cells fit, which gives the 3 horizontal guides
        // counted below.
        QCOMPARE(xs, (QVector<double>{55, 105, 155, 205, 255, 305, 355}));
        // Each guide: a dark line either side of the light one, each one device pixel wide.
        QCOMPARE(device.engine.lines.size(), 3 * (7 + 3));
        const Stroke &dark = device.engine.lines.first();
        QCOMPARE(dark.pen.color(), QColor(0, 0, 0, 85));
        QCOMPARE(dark.pen.widthF(), 1.0);
        // Half a pixel left of the light line at 55: the left dark line is drawn first.
        QCOMPARE(dark.line.x1(), 54.5);
    }

    void thirdsUseTheWrittenFractions()
    {
        RecordingDevice device;
        {
            QPainter painter(&device);
            Crop::drawOverlay(&painter, 1, QRectF(100, 0, 3000, 2000));
        }
        const QVector<QLineF> lines = guideLines(device.engine);
        QCOMPARE(lines.size(), 4);
        // 0.3333 x 3000 = 999.9. A true third would give 1000, and QCOMPARE on doubles is strict
        // enough to tell the two apart.
        QCOMPARE(lines.at(0).x1(), 100 + 999.9);
        QCOMPARE(lines.at(1).x1(), 100 + 0.6666 * 3000);
        QCOMPARE(lines.at(2).y1(), 0.3333 * 2000);
        QCOMPARE(lines.at(2), QLineF(100, 666.6, 3100, 666.6));
    }

    void goldenRatioLines()
    {
        RecordingDevice device;
        {
            QPainter painter(&device);
            Crop::drawOverlay(&painter, 5, QRectF(0, 0, 1000, 500));
        }
        const QVector<QLineF> lines = guideLines(device.engine);
        QCOMPARE(lines.size(), 4);
        // The larger share comes first: 0.618034 of the width, then the remaining 0.381966. The
        // horizontal guides follow in the same order, 0.618034 x 500 = 309.017.
        QCOMPARE(lines.at(0).x1(), 618.034);
        QCOMPARE(lines.at(1).x1(), 381.966);
        QCOMPARE(lines.at(2).y1(), 309.017);
    }

    // A 45 degree line leaves each corner and runs as far as the shorter side is long. In 600 x
    // 200 the one from (600, 0) therefore ends at (400, 200). In a square the four lines cover the
    // two diagonals, once in each direction.
    void diagonals_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QVector<QLineF>>("expected");
        QTest::newRow("square: both diagonals twice")
            << QRectF(0, 0, 400, 400)
            << QVector<QLineF>{QLineF(0, 0, 400, 400), QLineF(400, 0, 0, 400), QLineF(0, 400, 400, 0),
                               QLineF(400, 400, 0, 0)};
        QTest::newRow("landscape") << QRectF(0, 0, 600, 200)
                                   << QVector<QLineF>{QLineF(0, 0, 200, 200), QLineF(600, 0, 400, 200),
                                                      QLineF(0, 200, 200, 0), QLineF(600, 200, 400, 0)};
        QTest::newRow("portrait") << QRectF(0, 0, 200, 600)
                                  << QVector<QLineF>{QLineF(0, 0, 200, 200), QLineF(200, 0, 0, 200),
                                                     QLineF(0, 600, 200, 400), QLineF(200, 600, 0, 400)};
    }

    void diagonals()
    {
        QFETCH(QRectF, rect);
        QFETCH(QVector<QLineF>, expected);
        RecordingDevice device;
        {
            QPainter painter(&device);
            Crop::drawOverlay(&painter, 3, rect);
        }
        // Order and direction both count: a line with its ends swapped is not equal.
        QCOMPARE(guideLines(device.engine), expected);
    }

    void triangleMeetsTheDiagonalAtRightAngles()
    {
        RecordingDevice device;
        // The offset of (10, 20) shows whether the rectangle's origin is added. The diagonal's
        // slope is 300 / 400 = 0.75, and the perpendicular from the bottom-left corner meets it
        // 144 px right of and 108 px below the top-left corner.
        const QRectF r(10, 20, 400, 300);
        {
            QPainter painter(&device);
            Crop::drawOverlay(&painter, 4, r);
        }
        const QVector<QLineF> lines = guideLines(device.engine);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QLineF(10, 20, 410, 320));
        for (int i = 1; i < 3; ++i) {
            const QLineF perpendicular = lines.at(i);
            // Ends on the diagonal, at a right angle to it.
            const QPointF foot = perpendicular.p2() - r.topLeft();
            QVERIFY(qAbs(foot.y() / foot.x() - 0.75) < 1e-5);
            // angleTo() answers between 0 and 360 degrees, so a right angle can come out as 90 or
            // 270; the remainder by 180 makes both 90.
            QVERIFY(qAbs(std::fmod(perpendicular.angleTo(lines.at(0)), 180.0) - 90) < 1e-3);
        }
        QCOMPARE(lines.at(1).p1(), QPointF(10, 320));
        QCOMPARE(lines.at(2).p1(), QPointF(410, 20));
    }

    void goldenSpiralIsOneContinuousCurve_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QPointF>("start");
        // A square starts in state 0: the first arc leaves from the top of its ellipse.
        QTest::newRow("square") << QRectF(0, 0, 500, 500) << QPointF(0.618034 * 500, 0);
        QTest::newRow("landscape") << QRectF(0, 0, 800, 500) << QPointF(0.618034 * 800, 0);
        // Portrait starts in state 3, from the left of its ellipse.
        QTest::newRow("portrait") << QRectF(0, 0, 500, 800) << QPointF(0, 0.381966 * 800);
    }

    void goldenSpiralIsOneContinuousCurve()
    {
        QFETCH(QRectF, rect);
        QFETCH(QPointF, start);
        RecordingDevice device;
        {
            QPainter painter(&device);
            Crop::drawOverlay(&painter, 6, rect);
        }
        const QVector<Arc> &arcs = device.engine.paths;
        // 13 arcs, each stroked twice: a dark 2 px stroke, then a 1 px one on top. The dark ones
        // have the even indexes, hence the loop's step of 2.
        QCOMPARE(arcs.size(), 26);
        QCOMPARE(arcs.at(0).pen.widthF(), 2.0);
        QCOMPARE(arcs.at(0).pen.color(), QColor(0, 0, 0, 85));
        QCOMPARE(arcs.at(0).pen.capStyle(), Qt::SquareCap);
        QCOMPARE(arcs.at(0).pen.joinStyle(), Qt::BevelJoin);
        QCOMPARE(arcs.at(1).pen.widthF(), 1.0);
        QVERIFY(QLineF(arcs.at(0).path.pointAtPercent(0), start).length() < 1e-6);
        // Drawn from the outside in, each arc ends where the previous one began.
        for (int i = 2; i < arcs.size(); i += 2) {
            const QPointF previousBegin = arcs.at(i - 2).path.pointAtPercent(0);
            const QPointF end = arcs.at(i).path.pointAtPercent(1);
            QVERIFY2(QLineF(previousBegin, end).length() < 1e-6, qPrintable(QString::number(i / 2)));
        }
        // The last arc begins at the innermost end of the curve, which must not have run out of
        // the rectangle.
        QVERIFY(rect.contains(arcs.last().path.pointAtPercent(0)));
    }

    void handlesGrowWithTheScreenFactor()
    {
        dpiFactor = 1.5f;
        RecordingDevice recorder;
        const QRectF r(100, 100, 300, 200);
        {
            QPainter painter(&recorder);
            // The view size and the rectangle are passed in, so no photo has to be open.
            crop()->paintFrame(&painter, QSizeF(1000, 800), r, 2);
        }
        // The painter draws at 1 / 1.5: back to device pixels.
        const auto device = [](const QLineF &l) { return QLineF(l.p1() * 1.5, l.p2() * 1.5); };
        QVector<QLineF> handles;
        QVector<double> grid;
        for (const Stroke &stroke : recorder.engine.lines) {
            // 3 x 1.5 = 4.5, cut to 4, is the width that picks out the handles among the recorded
            // strokes.
            if (stroke.pen.widthF() == 4)
                handles.append(device(stroke.line));
            if (isGuideLight(stroke.pen) && stroke.line.x1() == stroke.line.x2())
                grid.append(stroke.line.x1());
        }
        // Width 3 x 1.5 truncated, arms and bars 10 x 1.5 long, 1.5 x 1.5 outside the frame.
        QCOMPARE(handles.size(), 12);
        for (const QLineF &line : handles)
            QVERIFY(qAbs(line.length() - 15.0) < 1e-4);
        // The offset is 1.5 x 1.5 = 2.25, so the first arm starts at 100 - 2.25 = 97.75 and runs
        // 15 px down to 112.75.
        QVERIFY(QLineF(handles.first().p1(), QPointF(97.75, 97.75)).length() < 1e-4);
        QVERIFY(QLineF(handles.first().p2(), QPointF(97.75, 112.75)).length() < 1e-4);
        // The painter is scaled to device pixels: grid cells of 75 device pixels.
        QCOMPARE(grid.size(), 4);
        // The grid positions were recorded without the conversion that the handles got, so the
        // factor is applied here; 50 px cells become 50 x 1.5 = 75.
        QVERIFY(qAbs((grid.at(1) - grid.at(0)) * 1.5 - 75.0) < 1e-4);
    }

    void frameEdgesAreTwoTone()
    {
        RecordingDevice device;
        const QRectF r(100, 100, 300, 200);
        // The tool keeps this flag between tests and paintFrame() has no parameter for it, so it
        // is set before colours are compared.
        crop()->highlighted = false;
        {
            QPainter painter(&device);
            crop()->paintFrame(&painter, QSizeF(1000, 800), r, 0);
        }
        const QVector<Stroke> &lines = device.engine.lines;
        // Four edges with two lines each; they come before the handles.
        QVERIFY(lines.size() >= 8);
        // Top edge: the light line above (outside), the black one below (inside).
        QCOMPARE(lines.at(0).line, QLineF(100, 99.5, 400, 99.5));
        QCOMPARE(lines.at(0).pen.color(), QColor(127, 127, 127));
        QCOMPARE(lines.at(1).line, QLineF(100, 100.5, 400, 100.5));
        QCOMPARE(lines.at(1).pen.color(), QColor(0, 0, 0));
        // Right edge: light right of it.
        QCOMPARE(lines.at(2).line, QLineF(400.5, 100, 400.5, 300));
    }

    void paintDarkensOnlyTheOutside()
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            crop()->paintFrame(&painter, QSizeF(400, 300), QRectF(100, 100, 200, 100), 0);
        }
        // Half-strength black over white leaves 128 of 255. Both outside points are well away from
        // the frame and its handles, as is the one in the middle.
        QCOMPARE(image.pixelColor(50, 50), QColor(128, 128, 128));
        QCOMPARE(image.pixelColor(350, 250), QColor(128, 128, 128));
        QCOMPARE(image.pixelColor(200, 150), QColor(Qt::white));
    }

    void viewPaintStoresTheWholePhotoForAnEmptyRectangle()
    {
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        stage.enterCrop();
        // A null rectangle stands for no crop yet. Painting is what replaces it, so the preset
        // changes although no mouse event was sent.
        doc->preset.cropPreset.rect = QRectF();
        stage.paint();
        const QRectF r = doc->preset.cropPreset.rect;
        QVERIFY(qAbs(r.x()) < 1e-9 && qAbs(r.y()) < 1e-9);
        QVERIFY(qAbs(r.width() - 400) < 1e-9 && qAbs(r.height() - 300) < 1e-9);
        QCOMPARE(crop()->viewWidget(), stage.view);
    }

    void viewPaintShowsTheChosenGuide()
    {
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        stage.enterCrop();
        stage.panel->findChild<QComboBox *>("gridComboBox")->setCurrentIndex(0);
        // The renderer must finish and its events be handled before the first grab, or the two
        // images could differ by more than the guide.
        Engine::instance()->waitRenderer();
        QCoreApplication::processEvents();
        const QImage plain = stage.view->grab().toImage();
        stage.panel->findChild<QComboBox *>("gridComboBox")->setCurrentIndex(1);
        QCOMPARE(stage.panel->gridIndex(), 1);
        const QImage thirds = stage.view->grab().toImage();
        const QRectF r = crop()->viewCropRect(doc);
        // The dark lines reach a pixel to either side of the guide's position, so the column cut
        // to a whole number still lies on it.
        const int x = int(r.x() + 0.3333 * r.width());
        // The horizontal thirds lie above and below the middle row, so only the vertical guides
        // cross it.
        const int y = int(r.center().y());
        QVERIFY(plain.pixel(x, y) != thirds.pixel(x, y));
        // 20 px right of the centre lies between the two vertical thirds, where the picture must
        // be the same with and without the guide.
        QCOMPARE(plain.pixel(int(r.center().x()) + 20, y), thirds.pixel(int(r.center().x()) + 20, y));
    }
};

TESSARO_TEST_MAIN(TestCropOverlay)
#include "tst_cropoverlay.moc"
