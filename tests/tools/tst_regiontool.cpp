// The brushed region tool through the view: strokes, source placement, removal outside the
// photo, Delete, and what a press does per mode and marker preference.

#include "toolrig.h"
#include "regionfixture.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>

#include "presets/toolmode.h"

Q_DECLARE_METATYPE(QPoint)

namespace {

QPointF mid(const QPainterPath &path)
{
    // Half way along the path's length. It moves with the path, so the difference between two
    // midpoints tells how far a region was shifted.
    return path.pointAtPercent(0.5);
}

// Where the speck photo has its speck.
const QPointF SpeckCentre(180.5, 120.5);

// A smooth photo with a little grain.
QImage grainPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    quint32 seed = 77;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Unsigned overflow wraps, so the sequence is the same on every run and platform. It
            // runs row by row, so the same width and height are needed to get the same photo
            // again.
            seed = seed * 1664525u + 1013904223u;
            // The top two bits give 0 to 3, so the grain is -2 to 1 around a ramp that rises one
            // level every 8 pixels. At x = 80 the value lies between 158 and 161. Widths up to 840
            // stay within 255.
            const int v = 150 + int(seed >> 30) - 2 + x / 8;
            image.setPixel(x, y, qRgb(v, v - 10, v - 20));
        }
    return image;
}

// The grain photo with a dark speck 3 pixels across.
QImage speckPhoto(int width, int height)
{
    QImage image = grainPhoto(width, height);
    QImage speck(image.size(), QImage::Format_Grayscale8);
    speck.fill(0);
    {
        // The painter's block ends before the speck's pixels are read below.
        QPainter painter(&speck);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // The half-pixel centre is the middle of pixel (180, 120), so a radius of 1.5 reaches from
        // 179 to 182 and covers the columns 179, 180 and 181.
        painter.drawEllipse(SpeckCentre, 1.5, 1.5);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int a = speck.constScanLine(y)[x];
            const QRgb c = image.pixel(x, y);
            // Full coverage takes off 80 levels and a half-covered edge pixel, at 128, takes off
            // 40. The speck thus has a soft rim, the part most easily left behind by a repair.
            const auto dark = [a](int v) { return std::max(0, v - 80 * a / 255); };
            image.setPixel(x, y, qRgb(dark(qRed(c)), dark(qGreen(c)), dark(qBlue(c))));
        }
    return image;
}

} // namespace

// The stage opens the photo, enters the mode and sends mouse events; the tests then read the
// region list. Coordinates come in two kinds, image pixels in the regions and view pixels in the
// events, with RegionStage::viewPoint leading from the first to the second.
class TestRegionTool : public QObject {
    Q_OBJECT
    RegionStage stage;

private slots:
    void init()
    {
        stage.setUp();
        // Marker preferences decide what a press does, so they are set again before each test;
        // pressDependsOnModeAndMarkers changes them.
        AppConfig::instance().spotRemovalMarkers = true;
        AppConfig::instance().healingBrushMarkers = false;
    }
    void cleanup() { stage.tearDown(); }

    void clickMakesOneBrushDisc_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("spot removal") << int(ToolMode::SpotRemoval);
        QTest::newRow("healing brush") << int(ToolMode::HealingBrush);
        QTest::newRow("adjustment brush") << int(ToolMode::AdjustmentBrush);
    }

    // A click without movement: a 0.1-pixel stroke whose outline and mask are one brush disc.
    void clickMakesOneBrushDisc()
    {
        QFETCH(int, mode);
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        stage.enter(mode, 10.0f);
        stage.click(RegionStage::viewPoint(QPointF(200, 150)));

        QCOMPARE(stage.list().size(), 1);
        const RegionPreset &r = stage.list().first();
        const QRectF box = r.bound.boundingRect();
        // The brush size acts as a radius: a disc of 2 x 10 plus the 0.1 of movement gives 20.1
        // pixels on each side.
        QVERIFY2(qAbs(box.width() - 20.1) < 1.0 && qAbs(box.height() - 20.1) < 1.0, qPrintable(QString::number(box.width())));
        QVERIFY(box.contains(QPointF(200, 150)));
        // The mask is cut to the outline's box, so its middle is the brush centre at full strength
        // and its corner lies outside the disc.
        QCOMPARE(r.mask.size(), QSize(qRound(box.width()), qRound(box.height())));
        QCOMPARE(qGray(r.mask.pixel(r.mask.width() / 2, r.mask.height() / 2)), 255);
        QCOMPARE(qGray(r.mask.pixel(0, 0)), 0);
        // The heal image must exist after a healing brush stroke and stay null in the two other
        // modes.
        QCOMPARE(r.heal.isNull(), mode != ToolMode::HealingBrush);
        QCOMPARE(RegionStage::tool()->selectedIndex(), 0);
        // The stroke mask of the view is emptied at the end of each stroke.
        const QImage &stroke = doc->images[DocumentImage::StrokeMask];
        QVERIFY(!stroke.isNull());
        // This mask is looked up in view coordinates, unlike the region's own mask above.
        QCOMPARE(stroke.pixelColor(RegionStage::viewPoint(QPointF(200, 150))).value(), 0);
    }

    void sourceLandsTowardTheMiddle_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QPointF>("shift");
        // The view is 800 x 600; the source sits two brush sizes away, toward the middle.
        QTest::newRow("upper left") << QPoint(200, 150) << QPointF(16, 16);
        QTest::newRow("upper right") << QPoint(600, 150) << QPointF(-16, 16);
        QTest::newRow("lower left") << QPoint(200, 450) << QPointF(16, -16);
        QTest::newRow("lower right") << QPoint(600, 450) << QPointF(-16, -16);
        // One pixel beyond the middle on both axes is enough to turn both signs.
        QTest::newRow("just past the middle") << QPoint(401, 301) << QPointF(-16, -16);
    }

    void sourceLandsTowardTheMiddle()
    {
        QFETCH(QPoint, at);
        QFETCH(QPointF, shift);
        // Larger than the view, so that a shift wrongly left in screen pixels would not pass for
        // one in image pixels.
        Document *doc = stage.openPhoto(1600, 1200);
        QVERIFY(doc);
        stage.enter(ToolMode::SpotRemoval, 8.0f);
        const float scale = doc->viewScale;
        stage.click(at);
        QCOMPARE(stage.list().size(), 1);
        const RegionPreset &r = stage.list().first();
        // (±2s, ±2s) / viewScale with s the brush radius on screen: ±2 × size in image pixels.
        const QPointF d = mid(r.pathCopy) - mid(r.path);
        QVERIFY2(qAbs(d.x() - shift.x()) < 1e-3 && qAbs(d.y() - shift.y()) < 1e-3,
                 qPrintable(QStringLiteral("%1 %2 at scale %3").arg(d.x()).arg(d.y()).arg(scale)));
        // The outlines must show the same shift as the paths, which fails if they were not rebuilt
        // after the source was placed.
        const QPointF outline = r.boundCopy.boundingRect().center() - r.bound.boundingRect().center();
        QVERIFY(qAbs(outline.x() - shift.x()) < 1e-3 && qAbs(outline.y() - shift.y()) < 1e-3);
    }

    // A click of a small spot brush a pixel or two beside a small speck: the spot covers the
    // speck wholly, with no trace of its edge left in the brush's soft edge.
    void dabBesideASpeckCoversIt_data()
    {
        QTest::addColumn<QPointF>("miss");
        QTest::newRow("right on it") << QPointF(0, 0);
        QTest::newRow("two right, one down") << QPointF(2, 1);
        QTest::newRow("two left, two down") << QPointF(-2, 2);
        // The widest miss: the centres are about 3.2 pixels apart and the speck reaches 1.5
        // further, to about 4.7, still inside the brush radius of 6.
        QTest::newRow("three right, one up") << QPointF(3, -1);
    }
    void dabBesideASpeckCoversIt()
    {
        QFETCH(QPointF, miss);
        Document *doc = stage.openPhoto(360, 240, speckPhoto);
        QVERIFY(doc);
        stage.enter(ToolMode::SpotRemoval, 6.0f);
        stage.click(RegionStage::viewPoint(SpeckCentre + miss));
        QCOMPARE(stage.list().size(), 1);
        // The patch is applied to a copy, so the document's own image keeps its speck.
        QImage repaired = doc->preset.mainImg.copy();
        Engine::instance()->applyPatch(repaired, doc->preset);
        // Same size as the opened photo, hence the same grain, so what differs comes from the
        // speck or the repair.
        const QImage plain = grainPhoto(360, 240);
        int worst = 0;
        // The window covers the brush disc for every row of the data, with centres up to 3 pixels
        // off the speck and a radius of 6.
        for (int y = 110; y < 132; ++y)
            for (int x = 170; x < 192; ++x) {
                const int d = qGray(repaired.pixel(x, y)) - qGray(plain.pixel(x, y));
                // Keeps the sign of the largest difference, so the message tells whether a dark or
                // a light trace was left.
                if (std::abs(d) > std::abs(worst))
                    worst = d;
            }
        // The grain and the source's own grain differ by a few levels; the speck is 80 darker.
        QVERIFY2(std::abs(worst) <= 8, qPrintable(QStringLiteral("%1 levels left").arg(worst)));
    }

    void strokeOutsideThePhotoIsRemoved_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("spot removal") << int(ToolMode::SpotRemoval);
        QTest::newRow("healing brush") << int(ToolMode::HealingBrush);
        QTest::newRow("adjustment brush") << int(ToolMode::AdjustmentBrush);
    }

    void strokeOutsideThePhotoIsRemoved()
    {
        QFETCH(int, mode);
        Document *doc = stage.openPhoto(300, 200);
        QVERIFY(doc);
        stage.enter(mode, 6.0f);
        // Read after the mode is entered, so that a history entry made by entering would not count
        // as one made by the stroke.
        const int historyBefore = doc->history.size();
        QSignalSpy computes(RegionStage::tool(), &SpotRemoval::compute);
        // Right of the photo, far enough that no part of the brush touches it.
        const QPoint outside = RegionStage::viewPoint(QPointF(360, 100));
        // x = 360 with a brush of 6 begins 54 pixels past the right edge of the 300 pixel photo.
        // The end of the drag must still be inside the view for the events to make sense there.
        QVERIFY(stage.view->rect().contains(outside + QPoint(0, 40)));
        stage.drag(outside, outside + QPoint(0, 40));
        QVERIFY(stage.list().isEmpty());
        QCOMPARE(RegionStage::tool()->selectedIndex(), -1);
        // The stroke is gone, yet the picture has to be computed again. History must not grow, and
        // it must be switched on again after the stroke.
        QVERIFY(!computes.isEmpty());
        QCOMPARE(doc->history.size(), historyBefore);
        QVERIFY(Engine::instance()->historyEnabled);
    }

    void deleteWithoutSelectionKeepsTheList()
    {
        QVERIFY(stage.openPhoto(400, 300));
        stage.enter(ToolMode::AdjustmentBrush, 10.0f);
        stage.click(RegionStage::viewPoint(QPointF(100, 100)));
        RegionStage::tool()->deselectRegion();
        QSignalSpy computes(RegionStage::tool(), &SpotRemoval::compute);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        TestTools::router()->keyPressEvent(&del);
        // Delete without a selection still asks for one new computation but takes nothing from the
        // list.
        QCOMPARE(computes.count(), 1);
        QCOMPARE(stage.list().size(), 1);

        // With a selection Delete removes it.
        RegionStage::tool()->selectRegion(&stage.list()[0]);
        TestTools::router()->keyPressEvent(&del);
        QVERIFY(stage.list().isEmpty());
    }

    void pressDependsOnModeAndMarkers_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("markers");
        // Where the press lands: the first region's target or source (not selected), the second
        // region's target (selected), or empty space.
        QTest::addColumn<QString>("target");
        // What follows: "stroke" (a new region), "drag first", "drag second" or "select first".
        QTest::addColumn<QString>("outcome");
        // The first number in a row's name goes with the mode: 12 is spot removal, 13 the healing
        // brush and 14 the adjustment brush.
        QTest::newRow("12 other target drags it") << int(ToolMode::SpotRemoval) << true << "first" << "drag first";
        QTest::newRow("12 selected drags") << int(ToolMode::SpotRemoval) << true << "second" << "drag second";
        QTest::newRow("12 other source strokes") << int(ToolMode::SpotRemoval) << true << "first source" << "stroke";
        QTest::newRow("12 hidden: other target strokes") << int(ToolMode::SpotRemoval) << false << "first" << "stroke";
        QTest::newRow("12 hidden: selection still drags") << int(ToolMode::SpotRemoval) << false << "second"
                                                           << "drag second";
        // With hidden markers the healing brush cannot grab even its selected region, unlike spot
        // removal in the row above.
        QTest::newRow("13 hidden: every press strokes") << int(ToolMode::HealingBrush) << false << "second" << "stroke";
        QTest::newRow("13 shown: selects only") << int(ToolMode::HealingBrush) << true << "first" << "select first";
        QTest::newRow("14 other target drags it") << int(ToolMode::AdjustmentBrush) << true << "first" << "drag first";
        QTest::newRow("14 empty space strokes") << int(ToolMode::AdjustmentBrush) << true << "empty" << "stroke";
    }

    void pressDependsOnModeAndMarkers()
    {
        QFETCH(int, mode);
        QFETCH(bool, markers);
        QFETCH(QString, target);
        QFETCH(QString, outcome);
        QVERIFY(stage.openPhoto(400, 300));
        // Both regions are made with markers shown, whatever the row asks for. The second click
        // lands in empty space far from the first region, so it strokes and leaves region 1
        // selected. The row's own setting follows after that.
        AppConfig::instance().spotRemovalMarkers = true;
        AppConfig::instance().healingBrushMarkers = true;
        stage.enter(mode, 8.0f);
        const QPointF a(100, 100), b(300, 200);
        stage.click(RegionStage::viewPoint(a));
        stage.click(RegionStage::viewPoint(b));
        QCOMPARE(stage.list().size(), 2);
        QCOMPARE(RegionStage::tool()->selectedIndex(), 1);
        AppConfig::instance().spotRemovalMarkers = markers;
        AppConfig::instance().healingBrushMarkers = markers;

        // Plain points, not references, because a new stroke can move the regions in memory.
        const QPointF before[2] = {mid(stage.list()[0].path), mid(stage.list()[1].path)};
        QPointF at;
        if (target == QLatin1String("first"))
            at = a;
        else if (target == QLatin1String("second"))
            at = b;
        else if (target == QLatin1String("first source"))
            at = mid(stage.list()[0].pathCopy);
        else
            at = QPointF(200, 250);
        const QPoint from = RegionStage::viewPoint(at);
        stage.drag(from, from + QPoint(30, 0));

        const QVector<RegionPreset> &list = stage.list();
        if (outcome == QLatin1String("stroke")) {
            // A new region is added at the end and becomes the selection, and the two older ones
            // stay where they were.
            QCOMPARE(list.size(), 3);
            QCOMPARE(RegionStage::tool()->selectedIndex(), 2);
            QCOMPARE(mid(list[0].path), before[0]);
            QCOMPARE(mid(list[1].path), before[1]);
            return;
        }
        QCOMPARE(list.size(), 2);
        // Both "drag first" and "select first" lead to index 0. The pressed region must be the
        // selected one in either case, and the first word of the outcome tells whether it also
        // moves.
        const int moved = outcome.endsWith(QLatin1String("second")) ? 1 : 0;
        const bool drags = outcome.startsWith(QLatin1String("drag"));
        QCOMPARE(RegionStage::tool()->selectedIndex(), moved);
        const float scale = Engine::instance()->currentDocument()->viewScale;
        for (int i = 0; i < 2; ++i) {
            const QPointF shift = mid(list[i].path) - before[i];
            // The drag is 30 view pixels, so 30 / scale image pixels: 15 at scale 2. The other
            // region, and both of them when the press merely selects, must not move at all.
            const QPointF expected = drags && i == moved ? QPointF(30 / scale, 0) : QPointF(0, 0);
            QVERIFY2(qAbs(shift.x() - expected.x()) < 0.01 && qAbs(shift.y()) < 0.01,
                     qPrintable(QStringLiteral("region %1 moved %2").arg(i).arg(shift.x())));
        }
    }

    // A dragged region keeps its place in the list while history snapshots share the list.
    void dragWritesTheDocumentNotASnapshot()
    {
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        stage.enter(ToolMode::AdjustmentBrush, 8.0f);
        stage.click(RegionStage::viewPoint(QPointF(150, 150)));
        const QPoint from = RegionStage::viewPoint(QPointF(150, 150));
        const qreal start = mid(doc->preset.spotAdjustmentPreset[0].path).x();
        stage.press(from);
        stage.move(from + QPoint(10, 0));
        // Taken in the middle of the drag, at 10 pixels. The next move has to detach the list
        // before it writes; a write through a pointer kept from the press would change the
        // snapshot too.
        const Preset snapshot = doc->preset; // shares the list, as a history entry does
        stage.move(from + QPoint(20, 0));
        stage.release(from + QPoint(20, 0));
        // The document ends at 20 view pixels from the start while the snapshot stays at 10, so
        // the last move reached the document alone.
        QVERIFY(qAbs(mid(doc->preset.spotAdjustmentPreset[0].path).x() - (start + 20 / doc->viewScale)) < 0.01);
        QVERIFY(qAbs(mid(snapshot.spotAdjustmentPreset[0].path).x() - (start + 10 / doc->viewScale)) < 0.01);
    }
};

TESSARO_TEST_MAIN(TestRegionTool)
#include "tst_regiontool.moc"
