/*
 * Pins down the geometry, hit testing, cursors and drawing of the transform frame. Most tests set
 * a screen factor through a FactorScope, build a TransformFrame inside it and compare exact
 * numbers; the hit tests share one fixed rectangle. The data tables list positions or angles with
 * the code and cursor expected for them. The last test paints into an image and reads single
 * pixels back.
 */
#include "testsupport.h"

#include "guitest.h"

#include <QPainter>
#include <QWidget>

#include "app/globals.h"
#include "gui/transformframe.h"

namespace {

using GuiTest::FactorScope;

// Spans x 100 to 300 and y 100 to 150, so its centre is (200, 125). The positions in the hit test
// rows are chosen against these numbers.
const QRectF Frame(100, 100, 200, 50);

} // namespace

class TestTransformFrame : public QObject {
    Q_OBJECT
private slots:
    void markerPicturesHaveTheirFixedSizes()
    {
        FactorScope scope(1.0f);
        TransformFrame frame(true);
        QCOMPARE(frame.frameMarker().size(), QSize(10, 10));
        QCOMPARE(frame.rotateMarker().size(), QSize(15, 15));
        QCOMPARE(QImage(":/icons/resources/icons/rotateArrow.png").size(), QSize(24, 24));
        QCOMPARE(frame.rotateCursor().shape(), Qt::BitmapCursor);
        // The hot spot is the centre of the 24 x 24 arrow picture, so the cursor turns about the
        // point the user aims at.
        QCOMPARE(frame.rotateCursor().hotSpot(), QPoint(12, 12));
    }

    // Codes 0 to 7 run clockwise from the top-left corner, corners even and edges odd; 8 is the
    // inside, 9 rotation and 10 no hit.
    void hitTest_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<float>("angle");
        QTest::addColumn<bool>("edges");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("rotateHandle");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("cursor");

        // Rotate point at (200, 73).
        QTest::newRow("rotate handle") << QPointF(200, 80) << 0.f << false << false << true << 9 << int(Qt::BitmapCursor);
        // The rotate point is (200, 73) and the hit radius 10: y 80 is 7 away and hits, y 84 is 11
        // away and misses. With the handle on, a miss outside the frame gives 10.
        QTest::newRow("just off the handle") << QPointF(200, 84) << 0.f << false << false << true << 10 << int(Qt::ArrowCursor);
        QTest::newRow("top-left corner") << QPointF(105, 104) << 0.f << false << false << true << 0 << int(Qt::SizeFDiagCursor);
        // The same spot keeps code 0 when the layer is turned by 90 degrees; only the diagonal of
        // the cursor flips.
        QTest::newRow("top-left, layer at 90") << QPointF(105, 104) << 90.f << false << false << true << 0 << int(Qt::SizeBDiagCursor);
        QTest::newRow("top-right corner") << QPointF(296, 103) << 0.f << false << false << true << 2 << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-right corner") << QPointF(300, 150) << 0.f << false << false << true << 4 << int(Qt::SizeFDiagCursor);
        // About 6.3 pixels from the corner (100, 150) and outside the rectangle, so corners can be
        // grabbed from both sides of the outline.
        QTest::newRow("bottom-left corner") << QPointF(94, 152) << 0.f << false << false << true << 6 << int(Qt::SizeBDiagCursor);
        QTest::newRow("top edge with edges") << QPointF(200, 100) << 0.f << true << false << true << 1 << int(Qt::SizeVerCursor);
        // With edges off, a point on the outline counts as inside and moves the layer instead of
        // resizing it.
        QTest::newRow("top edge without edges") << QPointF(200, 100) << 0.f << false << false << true << 8 << int(Qt::OpenHandCursor);
        QTest::newRow("right edge") << QPointF(302, 125) << 0.f << true << false << true << 3 << int(Qt::SizeHorCursor);
        QTest::newRow("bottom edge") << QPointF(200, 150) << 0.f << true << false << true << 5 << int(Qt::SizeVerCursor);
        QTest::newRow("left edge") << QPointF(100, 125) << 0.f << true << false << true << 7 << int(Qt::SizeHorCursor);
        QTest::newRow("inside pressed") << QPointF(200, 125) << 0.f << false << true << true << 8 << int(Qt::ClosedHandCursor);
        QTest::newRow("outside without handle rotates") << QPointF(50, 50) << 0.f << false << false << false << 9 << int(Qt::BitmapCursor);
        // Gives 9 because the point lies outside the frame, where everything rotates once the
        // handle is off, and not because a handle is there.
        QTest::newRow("handle spot without handle") << QPointF(200, 73) << 0.f << false << false << false << 9 << int(Qt::BitmapCursor);
        QTest::newRow("inside without handle") << QPointF(200, 125) << 0.f << false << false << false << 8 << int(Qt::OpenHandCursor);
    }

    void hitTest()
    {
        QFETCH(QPointF, pos);
        QFETCH(float, angle);
        QFETCH(bool, edges);
        QFETCH(bool, pressed);
        QFETCH(bool, rotateHandle);
        QFETCH(int, code);
        QFETCH(int, cursor);
        FactorScope scope(1.0f);
        TransformFrame frame(true);
        frame.rotateHandle = rotateHandle;
        QWidget widget;
        // No row expects the wait cursor, so a match below proves that hitTest set the cursor
        // itself, even for the plain arrow.
        widget.setCursor(Qt::WaitCursor);
        QCOMPARE(frame.hitTest(Frame, pos, &widget, pressed, angle, edges), code);
        QCOMPARE(int(widget.cursor().shape()), cursor);
    }

    // Without a widget the result is 10 even at spots that hit otherwise: (200, 80) is on the
    // rotate handle and (200, 125) is inside the frame.
    void hitTestWithoutWidget()
    {
        TransformFrame frame(true);
        QCOMPARE(frame.hitTest(Frame, QPointF(200, 80), nullptr, false, 0, true), 10);
        QCOMPARE(frame.hitTest(Frame, QPointF(200, 125), nullptr, false, 0, true), 10);
    }

    // The rows fit sectors of 45 degrees around each multiple of 45, with whole-degree limits: 338
    // to 22 is vertical, 23 to 67 one diagonal, 68 onwards horizontal. The pattern repeats every
    // 180 degrees, and negative angles wrap, so -405, -45 and 315 agree.
    void resizeCursorByAngle_data()
    {
        QTest::addColumn<float>("angle");
        QTest::addColumn<int>("cursor");
        QTest::newRow("-405") << -405.f << int(Qt::SizeFDiagCursor);
        QTest::newRow("-45") << -45.f << int(Qt::SizeFDiagCursor);
        QTest::newRow("315") << 315.f << int(Qt::SizeFDiagCursor);
        // The fraction is dropped before the sector is chosen: 22.9 becomes 22 and stays vertical,
        // while rounding would give 23 and the diagonal.
        QTest::newRow("22.9 truncates") << 22.9f << int(Qt::SizeVerCursor);
        QTest::newRow("23") << 23.f << int(Qt::SizeBDiagCursor);
        QTest::newRow("67") << 67.f << int(Qt::SizeBDiagCursor);
        QTest::newRow("68") << 68.f << int(Qt::SizeHorCursor);
        QTest::newRow("157") << 157.f << int(Qt::SizeFDiagCursor);
        QTest::newRow("180") << 180.f << int(Qt::SizeVerCursor);
        QTest::newRow("225") << 225.f << int(Qt::SizeBDiagCursor);
        QTest::newRow("270") << 270.f << int(Qt::SizeHorCursor);
        QTest::newRow("337") << 337.f << int(Qt::SizeFDiagCursor);
        QTest::newRow("338") << 338.f << int(Qt::SizeVerCursor);
        // Exactly ten million full turns, so it must look like 0 degrees. The value exceeds what a
        // 32-bit int holds, so the angle has to be reduced before it is converted.
        QTest::newRow("beyond int range") << 3.6e9f << int(Qt::SizeVerCursor);
    }

    void resizeCursorByAngle()
    {
        QFETCH(float, angle);
        QFETCH(int, cursor);
        QWidget widget;
        TransformFrame::setResizeCursor(&widget, angle);
        QCOMPARE(int(widget.cursor().shape()), cursor);
    }

    // Handle distance, hit radius and markers follow the screen factor only when asked to.
    void scaleFactor_data()
    {
        QTest::addColumn<bool>("scaleByDpi");
        QTest::addColumn<QSize>("markerSize");
        QTest::addColumn<QSize>("rotateMarkerSize");
        QTest::addColumn<qreal>("rotateY");
        QTest::addColumn<qreal>("hitRadius");
        // At factor 1.5 the marker grows from 10 to 15, the rotate marker from 15 to 22.5, rounded
        // up to 23, the handle distance from 27 to 40.5 and the hit radius from 10 to 15.
        QTest::newRow("scaled") << true << QSize(15, 15) << QSize(23, 23) << qreal(100 - 40.5) << qreal(15);
        QTest::newRow("unscaled") << false << QSize(10, 10) << QSize(15, 15) << qreal(73) << qreal(10);
    }

    void scaleFactor()
    {
        QFETCH(bool, scaleByDpi);
        QFETCH(QSize, markerSize);
        QFETCH(QSize, rotateMarkerSize);
        QFETCH(qreal, rotateY);
        QFETCH(qreal, hitRadius);
        FactorScope scope(1.5f);
        TransformFrame frame(scaleByDpi);
        QCOMPARE(frame.frameMarker().size(), markerSize);
        QCOMPARE(frame.rotateMarker().size(), rotateMarkerSize);
        QCOMPARE(frame.rotatePoint(Frame), QPointF(200, rotateY));
        QVERIFY(frame.isNear(QPointF(0, 0), QPointF(hitRadius - 0.01, 0)));
        // The radius itself is already a miss; the comparison is strict.
        QVERIFY(!frame.isNear(QPointF(0, 0), QPointF(hitRadius, 0)));
    }

    void defaultConstructorScales()
    {
        FactorScope scope(1.5f);
        QCOMPARE(TransformFrame().frameMarker().size(), QSize(15, 15));
    }

    // Markers are centred on their points: the 10x10 marker's white middle sits on each corner
    // and edge midpoint, its dark rim four pixels up and left of it.
    void drawPlacesMarkers()
    {
        FactorScope scope(1.0f);
        TransformFrame frame(true);
        const QRectF rect(20, 40, 60, 30);
        QImage image(100, 100, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and the alpha checks below need a ground that
        // starts empty.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        frame.draw(&painter, rect);
        // Markers are painted after the frame, so whatever draw() leaves at those points lies
        // under the white centres checked below.
        frame.drawMarkers(&painter, rect);
        painter.end();

        // The four corners come first, then the midpoints of the top, right, bottom and left
        // edges.
        const QVector<QPoint> markerCentres = {{20, 40}, {80, 40}, {80, 70}, {20, 70},
                                               {50, 40}, {80, 55}, {50, 70}, {20, 55}};
        for (const QPoint &c : markerCentres) {
            QCOMPARE(image.pixelColor(c), QColor(Qt::white));
            const QColor rim = image.pixelColor(c - QPoint(4, 4));
            QVERIFY2(rim.red() < 100 && rim.alpha() > 200, qPrintable(QString("%1,%2").arg(c.x()).arg(c.y())));
            // The outermost pixel of the marker's corner must be fainter than the rim one pixel
            // further in. For the centre (20, 40) these are (15, 35) and (16, 36).
            QCOMPARE(image.pixelColor(c - QPoint(5, 5)).alpha() < 200, true);
        }
        // Rotate marker centred 27 px above the top edge's middle; the stem runs down to the frame.
        QCOMPARE(image.pixelColor(50, 13), QColor(Qt::white));
        QVERIFY(image.pixelColor(50, 13 + 7).alpha() > 0);
        // Row 30 lies between the rotate marker, which ends near row 20, and the top edge's
        // marker, which starts at row 35, so colour here can come only from the stem.
        QVERIFY(image.pixelColor(50, 30).alpha() > 0);
    }
};

TESSARO_TEST_MAIN(TestTransformFrame)
#include "tst_transformframe.moc"
