// The brushed region tools' overlay, painted on a bare canvas: what shows with and without
// markers, the selection marker rule, the resting mask preview and the brush cursor.

#include "regionfixture.h"

#include <QCursor>
#include <QPainter>

#include "presets/toolmode.h"

namespace {

// A bare widget whose paint is the tool's overlay only.
class Canvas : public QWidget {
public:
    SpotRemoval *tool = nullptr;
    Document *document = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        {
            // The inner block ends this painter before the tool gets the widget, since Qt allows
            // one active painter per paint device. Without the block, a painter opened in drawUi
            // would fail to start.
            QPainter painter(this);
            painter.fillRect(rect(), QColor(0, 128, 0));
        }
        if (tool)
            tool->drawUi(this, document);
    }
};

bool isBackground(QRgb c)
{
    // An exact match with the fill in Canvas::paintEvent. Both must change together, or every
    // pixel would count as drawn.
    return c == qRgb(0, 128, 0);
}

// Bounding box of every pixel the overlay changed.
QRect drawnArea(const QImage &image)
{
    // Starts null, and uniting a null rectangle with another gives the other one, so the first hit
    // sets the box. Pixels at (3, 4) and (7, 9) give a box of 5 x 6 at (3, 4). An untouched canvas
    // leaves it empty.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!isBackground(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

int countPixels(const QImage &image, const std::function<bool(QColor)> &test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

bool isRed(QColor c)
{
    // Works for a see-through red as well: half red over the green fill is about (128, 64, 0), and
    // 128 passes both limits of 104 and 60. The fill itself, white and greys fail.
    return c.red() > c.green() + 40 && c.red() > c.blue() + 60;
}

// The active marker's blue core.
bool isBlue(QColor c)
{
    return c.blue() > 200 && c.red() < 90 && c.green() > 120;
}

} // namespace

class TestRegionOverlay : public QObject {
    Q_OBJECT
    RegionStage stage;
    // Created per test. It holds plain pointers to the tool and the document, so it has to go
    // before the stage is torn down.
    Canvas *canvas = nullptr;

    QImage paint()
    {
        // grab() runs paintEvent at once, so each call is a new overlay pass with the current
        // pointer position and time. The system's own pointer is not in the picture; a cursor seen
        // here was painted by the tool.
        return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // A region stroked along image points (a click for a single point), selected afterwards.
    void addStroke(const QVector<QPointF> &points)
    {
        SpotRemoval *tool = RegionStage::tool();
        RegionPreset *r = tool->addRegion();
        r->path = QPainterPath(points.first());
        // A single point gets a line of 0.1 pixels each way, because a path with no length has
        // nothing to stroke.
        r->path.lineTo(points.size() > 1 ? points.at(1) : points.first() + QPointF(0.1, 0.1));
        for (int i = 2; i < points.size(); ++i)
            r->path.lineTo(points.at(i));
        r->pathCopy = r->path.translated(40, 40);
        // The outlines follow from the two paths, so this comes after both are set, and the mask
        // is rendered last.
        r->updateStrokes();
        r->renderMask();
    }

    void placeCursor(QPoint at)
    {
        // Moves the real pointer, which takes screen coordinates. The canvas must therefore
        // already be shown at its final place.
        QCursor::setPos(canvas->mapToGlobal(at));
    }

private slots:
    void init()
    {
        stage.setUp();
        canvas = new Canvas;
        canvas->resize(800, 600);
        canvas->show();
        QVERIFY(QTest::qWaitForWindowExposed(canvas));
        // The blank shape goes with the tests that expect the painted brush cursor. Tests that
        // look at markers switch to the arrow, so that no brush ring mixes with what they measure.
        canvas->setCursor(Qt::BlankCursor);
        QVERIFY(stage.openPhoto(400, 300));
        canvas->document = Engine::instance()->currentDocument();
        AppConfig::instance().spotRemovalMarkers = true;
        AppConfig::instance().healingBrushMarkers = false;
    }
    void cleanup()
    {
        delete canvas;
        canvas = nullptr;
        stage.tearDown();
    }

    void onlyTheCursorWithoutVisibleRegions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("regions");
        QTest::newRow("spot removal, no regions") << int(ToolMode::SpotRemoval) << false;
        QTest::newRow("adjustment brush, no regions") << int(ToolMode::AdjustmentBrush) << false;
        // The healing brush hides its markers by default: regions draw nothing.
        QTest::newRow("healing brush, markers hidden") << int(ToolMode::HealingBrush) << true;
    }

    void onlyTheCursorWithoutVisibleRegions()
    {
        QFETCH(int, mode);
        QFETCH(bool, regions);
        stage.enter(mode, 20.0f);
        canvas->tool = RegionStage::tool();
        if (regions) {
            addStroke({QPointF(50, 50), QPointF(150, 60)});
            addStroke({QPointF(300, 250)});
            // A region is selected on purpose: with markers hidden, even the selection must leave
            // no pixel.
            RegionStage::tool()->selectRegion(&stage.list()[0]);
        }
        const QPoint cursor(600, 120);
        placeCursor(cursor);
        const QRect drawn = drawnArea(paint());
        QVERIFY(!drawn.isEmpty());
        const float radius = 20.0f * canvas->document->viewScale;
        // Six pixels are left around the brush for the pen. At view scale 1 the radius is 20, so
        // the drawing must stay within x 574 to 624 and y 94 to 144.
        const QRect around = QRect(cursor, QSize()).adjusted(-radius - 6, -radius - 6, radius + 6, radius + 6);
        QVERIFY2(around.contains(drawn), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(drawn.x()).arg(drawn.y())
                                                        .arg(drawn.width()).arg(drawn.height())));

        // No cursor while a colour is picked.
        Engine::instance()->pickingColor = true;
        const QRect picking = drawnArea(paint());
        // Put back before the check, since a failing QVERIFY leaves the function at once and the
        // flag would stay set for later tests.
        Engine::instance()->pickingColor = false;
        QVERIFY(picking.isEmpty());
    }

    void smallBrushAlwaysGetsTheCross_data()
    {
        QTest::addColumn<float>("size");
        QTest::addColumn<bool>("same");
        // Spot removal always draws the cross marks; the adjustment brush only below 5 pixels.
        QTest::newRow("4 pixels") << 4.0f << true;
        QTest::newRow("12 pixels") << 12.0f << false;
    }

    void smallBrushAlwaysGetsTheCross()
    {
        QFETCH(float, size);
        QFETCH(bool, same);
        // At scale 1 the brush sizes in the rows are also pixels on screen, which puts 4 and 12 on
        // either side of the limit of 5.
        QCOMPARE(canvas->document->viewScale, 1.0f);
        placeCursor(QPoint(400, 300));
        QImage cursors[2];
        const int modes[2] = {ToolMode::SpotRemoval, ToolMode::AdjustmentBrush};
        for (int i = 0; i < 2; ++i) {
            stage.enter(modes[i], size);
            canvas->tool = RegionStage::tool();
            cursors[i] = paint();
            QVERIFY(!drawnArea(cursors[i]).isEmpty());
        }
        // No regions exist, so the two pictures differ by the cursor alone and can be compared
        // pixel by pixel. At 4 pixels both modes draw the cross and match; at 12 only spot removal
        // does.
        QCOMPARE(cursors[0] == cursors[1], same);
    }

    // Spot removal with markers hidden: the selection's outlines and arrow, nothing of the others.
    void spotRemovalWithoutMarkersShowsOnlyTheSelection()
    {
        AppConfig::instance().spotRemovalMarkers = false;
        stage.enter(ToolMode::SpotRemoval, 10.0f);
        canvas->tool = RegionStage::tool();
        canvas->setCursor(Qt::ArrowCursor);
        addStroke({QPointF(50, 50), QPointF(120, 50)});
        addStroke({QPointF(300, 200), QPointF(340, 220)});
        RegionStage::tool()->selectRegion(&stage.list()[1]);
        placeCursor(QPoint(5, 5));
        const QRect drawn = drawnArea(paint());
        const QTransform &t = canvas->document->mainTransform;
        // The target and source outlines are mapped to the view and united, which also covers the
        // arrow between them. The rectangle is rounded outwards and widened by 3 pixels for the
        // line width. The first stroke lies outside it, so any trace of that one fails the test.
        const QRect selection = (t.mapRect(stage.list()[1].bound.boundingRect())
                                 | t.mapRect(stage.list()[1].boundCopy.boundingRect()))
                                    .toAlignedRect()
                                    .adjusted(-3, -3, 3, 3);
        QVERIFY(!drawn.isEmpty());
        QVERIFY(selection.contains(drawn));
    }

    void selectionMarkerNeedsThreeBrushSizes_data()
    {
        QTest::addColumn<qreal>("length");
        QTest::addColumn<bool>("marker");
        // Brush 10 at the photo's scale: the marker shows past 30 pixels of stroke on screen.
        QTest::newRow("click") << qreal(0) << false;
        QTest::newRow("29 pixels") << qreal(29) << false;
        QTest::newRow("31 pixels") << qreal(31) << true;
    }

    void selectionMarkerNeedsThreeBrushSizes()
    {
        QFETCH(qreal, length);
        QFETCH(bool, marker);
        stage.enter(ToolMode::AdjustmentBrush, 10.0f);
        canvas->tool = RegionStage::tool();
        canvas->setCursor(Qt::ArrowCursor);
        // Dividing by the scale makes `length` a distance on screen: at scale 0.5, 31 pixels
        // become 62 image pixels. The limit is 3 x 10 = 30.
        const float scale = canvas->document->viewScale;
        if (length > 0)
            addStroke({QPointF(100, 100), QPointF(100 + length / scale, 100)});
        else
            addStroke({QPointF(100, 100)});
        RegionStage::tool()->selectRegion(&stage.list()[0]);
        // The far corner keeps the pointer off both regions, so no hover drawing is counted.
        placeCursor(QPoint(790, 590));
        QCOMPARE(countPixels(paint(), isBlue) > 0, marker);

        // Other regions always show their (grey) marker.
        addStroke({QPointF(250, 200)});
        // Adding a region may have changed the selection, and it can move the list's storage, so
        // the first region is selected again through a new pointer.
        RegionStage::tool()->selectRegion(&stage.list()[0]);
        const QImage withOther = paint();
        const QPoint other = RegionStage::viewPoint(QPointF(250, 200));
        QVERIFY(!isBackground(withOther.pixel(other)));
    }

    // The red mask preview appears only once the pointer has rested on a region for 900 ms.
    void maskPreviewAfterResting()
    {
        stage.enter(ToolMode::AdjustmentBrush, 12.0f);
        canvas->tool = RegionStage::tool();
        canvas->setCursor(Qt::ArrowCursor);
        addStroke({QPointF(150, 150), QPointF(200, 150)});
        addStroke({QPointF(320, 260)});
        RegionStage::tool()->selectRegion(&stage.list()[1]);
        // The middle of the first stroke, while the second region is the selected one, so the
        // preview has to follow the pointer and not the selection.
        placeCursor(RegionStage::viewPoint(QPointF(175, 150)));
        QElapsedTimer rest;
        rest.start();
        const int first = countPixels(paint(), isRed);
        // On a slow machine the first paint may end so late that the preview is already due, so
        // its absence is checked only while there is still time to spare.
        if (rest.elapsed() < 800)
            QCOMPARE(first, 0);
        // Each try paints again, which gives the tool the chance to notice that the wait is over.
        QTRY_VERIFY_WITH_TIMEOUT(countPixels(paint(), isRed) > 100, 10000);
        // The timer was started before the first paint with the pointer in place, so a smaller
        // reading would mean that the preview came too early.
        QVERIFY(rest.elapsed() > 900);

        // Moving to empty space ends the preview and restarts the clock.
        placeCursor(QPoint(790, 20));
        QCOMPARE(countPixels(paint(), isRed), 0);
    }
};

TESSARO_TEST_MAIN(TestRegionOverlay)
#include "tst_regionoverlay.moc"
