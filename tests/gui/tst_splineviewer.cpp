/*
 * Checks a curve editor: control points are added, grabbed, dragged and deleted with the mouse,
 * and a natural cubic spline through them is sampled at 256 places. The first tests call the
 * static spline functions directly; the later ones work on a widget and compare its point list,
 * its changed signal and its painted pixels. A press picks or creates the active point, moves drag
 * it, and a release or leaving the widget ends the gesture. Curve values are heights inside a 20
 * px margin, from 1 at the top to 0 at the bottom.
 */
#include "testsupport.h"

#include "guitest.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include "gui/splineviewer.h"

namespace {

QPolygonF polygon(const QVector<QPointF> &points)
{
    return QPolygonF(points);
}

} // namespace

class TestSplineViewer : public QObject {
    Q_OBJECT
private slots:
    void naturalSplineCoefficients()
    {
        // Through (0,0), (1,1), (2,0) with zero curvature at both ends.
        const auto s = SplineViewer::naturalCubicSpline({0, 1, 2}, {0, 1, 0});
        // Three points give two segments, each a + b*t + c*t*t + d*t*t*t with t = x - s.x. The
        // first ends at 1.5 - 0.5 = 1 and the second at 1 - 1.5 + 0.5 = 0. Zero curvature at the
        // far end means 2c + 6d = -3 + 3 = 0.
        QCOMPARE(s.size(), 2);
        QCOMPARE(s[0].a, 0.0);
        QCOMPARE(s[0].b, 1.5);
        QCOMPARE(s[0].c, 0.0);
        QCOMPARE(s[0].d, -0.5);
        QCOMPARE(s[0].x, 0.0);
        QCOMPARE(s[1].a, 1.0);
        QCOMPARE(s[1].b, 0.0);
        QCOMPARE(s[1].c, -1.5);
        QCOMPARE(s[1].d, 0.5);
        QCOMPARE(s[1].x, 1.0);
    }

    void curvePolyline_data()
    {
        QTest::addColumn<QPolygonF>("points");
        QTest::addColumn<int>("sample");
        QTest::addColumn<QPointF>("expected");

        // Sample i lies at first.x + width * i / 256, so sample 128 is at 20 + 128 = 148. That
        // rule would put sample 255 at 275, but the last sample is the end point itself, 276.
        const QPolygonF line = polygon({{20, 200}, {276, 100}});
        QTest::newRow("line start") << line << 0 << QPointF(20, 200);
        QTest::newRow("line middle") << line << 128 << QPointF(148, 150);
        QTest::newRow("line end") << line << 255 << QPointF(276, 100);
        const QPolygonF arch = polygon({{0, 0}, {128, 100}, {256, 0}});
        QTest::newRow("arch peak") << arch << 128 << QPointF(128, 100);
        // Halfway along the first segment the spline is at 100 * (1.5 / 2 - 0.5 / 8) = 68.75,
        // above the 50 of a straight line.
        QTest::newRow("arch quarter") << arch << 64 << QPointF(64, 68.75);
        // The middle point dragged left of the first: samples between the first and the last
        // point fall in no interval and use the last segment.
        const QPolygonF crossed = polygon({{100, 0}, {50, 50}, {80, 0}});
        // Sample 128 is at x = 100 - 20 * 128 / 256 = 90, which is t = 40 on the segment that
        // starts at (50, 50): 50 - 106.667 + 80 - 35.556 = -12.222 after rounding.
        QTest::newRow("out of order") << crossed << 128 << QPointF(90, -12.222);
    }

    void curvePolyline()
    {
        QFETCH(QPolygonF, points);
        QFETCH(int, sample);
        QFETCH(QPointF, expected);
        const QPolygonF poly = SplineViewer::curvePolyline(points);
        QCOMPARE(poly.size(), 256);
        QVERIFY2(std::abs(poly[sample].x() - expected.x()) < 0.01 && std::abs(poly[sample].y() - expected.y()) < 0.01,
                 qPrintable(QString("%1,%2").arg(poly[sample].x()).arg(poly[sample].y())));
    }

    // Two control points sharing an x leave a zero-width segment; the curve stays finite.
    void sharedXStaysFinite()
    {
        // The second and third points are 0 apart in x, and dividing by that width would spread
        // infinity or NaN into the neighbouring segments.
        const QPolygonF poly = SplineViewer::curvePolyline(polygon({{10, 10}, {50, 40}, {50, 80}, {90, 20}}));
        QCOMPARE(poly.size(), 256);
        for (const QPointF &p : poly)
            QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
    }

    void curveValues()
    {
        SplineViewer viewer;
        viewer.resize(240, 240);
        QVERIFY(viewer.curveValues().isEmpty());
        viewer.setPoints(polygon({{20, 20}}));
        QVERIFY(viewer.curveValues().isEmpty());
        // In a 240 px high widget the value is (220 - y) / 200: y = 20 gives 1, y = 220 gives 0,
        // and sample 128 at (120, 120) gives 0.5. Fewer than two points make no curve, hence the
        // empty results above.
        viewer.setPoints(polygon({{20, 20}, {220, 220}}));
        const QVector<float> values = viewer.curveValues();
        QCOMPARE(values.size(), 256);
        QCOMPARE(values.first(), 1.0f);
        QCOMPARE(values.last(), 0.0f);
        QVERIFY(std::abs(values[128] - 0.5f) < 0.01f);
    }

    void hitTest_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("index");
        QTest::newRow("on first") << QPointF(50, 50) << 0;
        QTest::newRow("8.9 px away") << QPointF(58.9, 50) << 0;
        // The reach is exclusive: a distance of exactly 9 px misses.
        QTest::newRow("9 px away") << QPointF(59, 50) << -1;
        QTest::newRow("both in reach picks lower index") << QPointF(55, 55) << 0;
        QTest::newRow("second") << QPointF(62, 62) << 1;
    }

    void hitTest()
    {
        QFETCH(QPointF, pos);
        QFETCH(int, index);
        SplineViewer viewer;
        viewer.setPoints(polygon({{50, 50}, {60, 60}}));
        QCOMPARE(viewer.hitTest(pos.x(), pos.y()), index);
    }

    void pressAddsOrGrabs_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPolygonF>("after");
        const QPolygonF start = polygon({{50, 100}, {150, 60}});
        QTest::newRow("empty space inserts in x order") << QPoint(100, 150)
                                                        << polygon({{50, 100}, {100, 150}, {150, 60}});
        // The press is about 6.4 px from (50, 100), so no point is added; the grabbed one jumps to
        // the pointer at once.
        QTest::newRow("near a point grabs it") << QPoint(55, 104) << polygon({{55, 104}, {150, 60}});
        QTest::newRow("same x farther away goes after") << QPoint(50, 180)
                                                        << polygon({{50, 100}, {50, 180}, {150, 60}});
        QTest::newRow("left of all") << QPoint(10, 10) << polygon({{10, 10}, {50, 100}, {150, 60}});
    }

    void pressAddsOrGrabs()
    {
        QFETCH(QPoint, press);
        QFETCH(QPolygonF, after);
        SplineViewer viewer;
        viewer.resize(200, 200);
        viewer.setPoints(polygon({{50, 100}, {150, 60}}));
        QSignalSpy changed(&viewer, &SplineViewer::changed);
        QTest::mousePress(&viewer, Qt::LeftButton, Qt::NoModifier, press);
        QCOMPARE(viewer.points(), after);
        QCOMPARE(changed.count(), 1);
    }

    void dragMovesThenDeletesOutside()
    {
        SplineViewer viewer;
        viewer.resize(200, 200);
        QSignalSpy changed(&viewer, &SplineViewer::changed);
        QTest::mousePress(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QCOMPARE(viewer.points(), polygon({{100, 100}}));

        GuiTest::sendDrag(&viewer, QPoint(120, 90));
        QCOMPARE(viewer.points(), polygon({{120, 90}}));
        // The widget's edge still counts as inside.
        GuiTest::sendDrag(&viewer, QPoint(200, 0));
        QCOMPARE(viewer.points(), polygon({{200, 0}}));
        // One pixel beyond the width of 200 removes the dragged point and ends the gesture,
        // although the button is still down.
        GuiTest::sendDrag(&viewer, QPoint(201, 0));
        QVERIFY(viewer.points().isEmpty());
        // One signal each for the press, the two moves and the removal.
        QCOMPARE(changed.count(), 4);

        // Nothing more happens until the next press.
        GuiTest::sendDrag(&viewer, QPoint(100, 100));
        QTest::mouseRelease(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QVERIFY(viewer.points().isEmpty());
        QCOMPARE(changed.count(), 4);
    }

    void dragPastNeighbourKeepsListOrder()
    {
        SplineViewer viewer;
        viewer.resize(200, 200);
        viewer.setPoints(polygon({{40, 100}, {100, 100}, {160, 100}}));
        QTest::mousePress(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        GuiTest::sendDrag(&viewer, QPoint(20, 50));
        QTest::mouseRelease(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(20, 50));
        // A press inserts by x, but dragging does not sort: the point keeps its index, so the list
        // can be out of x order and code that reads it must cope.
        QCOMPARE(viewer.points(), polygon({{40, 100}, {20, 50}, {160, 100}}));
        QCOMPARE(viewer.curveValues().size(), 256);
        // After the release a move is ignored.
        GuiTest::sendDrag(&viewer, QPoint(30, 30));
        QCOMPARE(viewer.points(), polygon({{40, 100}, {20, 50}, {160, 100}}));
    }

    void setPointsDoesNotSignal()
    {
        SplineViewer viewer;
        QSignalSpy changed(&viewer, &SplineViewer::changed);
        viewer.setPoints(polygon({{1, 2}, {3, 4}}));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(viewer.points(), polygon({{1, 2}, {3, 4}}));
    }

    void paintsGridCurveAndPoints()
    {
        SplineViewer viewer;
        viewer.resize(200, 140);
        viewer.setPoints(polygon({{20, 100}, {180, 100}}));
        const QImage image = viewer.grab().toImage();
        // The grid lies inside the 20 px margin, with x from 20 to 180, so (5, 5) is outside it
        // and shows bare background.
        const QColor background = image.pixelColor(5, 5);
        // The red curve along y = 100 between the points.
        const QColor curve = image.pixelColor(100, 100);
        QVERIFY2(curve.red() > 200 && curve.green() < 80, qPrintable(curve.name()));
        QCOMPARE(image.pixelColor(110, 60), background);
        // The top grid line is dashed: some of its pixels are grid grey, some are not.
        int grey = 0;
        for (int x = 22; x < 178; ++x)
            grey += image.pixelColor(x, 20) == QColor(200, 200, 200) ? 1 : 0;
        // The loop visits 156 pixels, so a solid line would exceed 150 and a missing one would
        // give 0. The vertical line is checked at four neighbouring pixels, and one grey among
        // them is enough, because a single pixel might fall in a gap.
        QVERIFY2(grey > 20 && grey < 150, qPrintable(QString::number(grey)));
        // Five vertical grid lines, the middle one at 20 + 2 * 160 / 4.
        QCOMPARE(image.pixelColor(100, 50).red() == 200 || image.pixelColor(100, 51).red() == 200
                     || image.pixelColor(100, 52).red() == 200 || image.pixelColor(100, 53).red() == 200,
                 true);
    }

    void onePointDrawsOnlyItsDot()
    {
        SplineViewer viewer;
        viewer.resize(200, 140);
        viewer.setPoints(polygon({{100, 70}}));
        const QImage image = viewer.grab().toImage();
        // A single point has no curve, so the row through the dot must hold no red; x = 100 is
        // skipped as the dot itself.
        for (int x = 30; x < 170; x += 5)
            if (std::abs(x - 100) > 3)
                QVERIFY(!(image.pixelColor(x, 70).red() > 200 && image.pixelColor(x, 70).green() < 80));
        const QColor dot = image.pixelColor(100, 70);
        QVERIFY2(dot.red() < 120 && dot.green() < 120, qPrintable(dot.name()));
    }
};

TESSARO_TEST_MAIN(TestSplineViewer)
#include "tst_splineviewer.moc"
