// The graduated and radial filter tools through the view: creating by a drag, the handles, the
// line strengths, and filters without direction or with degenerate axes.

#include "toolrig.h"
#include "regionfixture.h"

#include <QSignalSpy>

#include "presets/toolmode.h"
#include "tools/graduated.h"
#include "tools/radialgradient.h"

class TestGradientTools : public QObject {
    Q_OBJECT
    RegionStage stage;
    Document *doc = nullptr;

    QPoint at(QPointF imagePoint) const { return RegionStage::viewPoint(imagePoint); }
    Graduated *graduated() const { return TestTools::tools()->graduated(); }
    RadialGradient *radial() const { return TestTools::tools()->radialGradient(); }

    void enter(int mode)
    {
        Engine *engine = Engine::instance();
        engine->setMode(mode);
        RegionStage::tool()->deselectRegion();
        stage.view->repaint();
    }

    RegionPreset &filter(int i = 0) { return stage.list()[i]; }

private slots:
    void init()
    {
        stage.setUp();
        AppConfig::instance().useGpu = false;
        // 1:1 on the view, so device and image distances agree.
        doc = stage.openPhoto(600, 400);
        QVERIFY(doc);
        QCOMPARE(doc->viewScale, 1.0f);
    }
    void cleanup() { stage.tearDown(); }

    void graduatedNeedsMoreThan15Pixels_data()
    {
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<bool>("created");
        QTest::newRow("15 across") << QPoint(15, 0) << false;
        QTest::newRow("16 across") << QPoint(16, 0) << true;
        QTest::newRow("9, 12 diagonal (15)") << QPoint(9, 12) << false;
        QTest::newRow("12, 11 diagonal") << QPoint(12, 11) << true;
    }

    void graduatedNeedsMoreThan15Pixels()
    {
        QFETCH(QPoint, drag);
        QFETCH(bool, created);
        enter(ToolMode::GraduatedFilter);
        const QPoint from = at(QPointF(300, 200));
        stage.drag(from, from + drag, 1);
        QCOMPARE(stage.list().size(), created ? 1 : 0);
        if (created) {
            QCOMPARE(filter().startPoint, QPointF(300, 200));
            QCOMPARE(filter().finishPoint, QPointF(300, 200) + QPointF(drag));
        }
    }

    void graduatedDefiningKeepsTheFinishNearThePress()
    {
        enter(ToolMode::GraduatedFilter);
        const QPoint from = at(QPointF(200, 200));
        stage.press(from);
        stage.move(from + QPoint(0, 40));
        stage.move(from + QPoint(0, 10)); // back within 15 pixels
        stage.release(from + QPoint(0, 10));
        QCOMPARE(stage.list().size(), 1);
        QCOMPARE(filter().finishPoint, QPointF(200, 240));
    }

    void graduatedHandles()
    {
        enter(ToolMode::GraduatedFilter);
        stage.drag(at(QPointF(300, 100)), at(QPointF(300, 200)));
        QCOMPARE(stage.list().size(), 1);
        Graduated *tool = graduated();

        // The start line moves only along the direction: sideways changes nothing.
        stage.drag(at(QPointF(100, 100)), at(QPointF(160, 100)));
        QCOMPARE(filter().startPoint, QPointF(300, 100));
        stage.drag(at(QPointF(100, 100)), at(QPointF(100, 70)));
        QCOMPARE(filter().startPoint, QPointF(300, 70));
        QCOMPARE(filter().finishPoint, QPointF(300, 200));
        // The finish line likewise.
        stage.drag(at(QPointF(500, 200)), at(QPointF(520, 230)));
        QCOMPARE(filter().finishPoint, QPointF(300, 230));

        // The middle line rotates about the centre; the cursor follows the new direction.
        const QPointF centre = (filter().startPoint + filter().finishPoint) / 2;
        QCOMPARE(tool->handleHit(at(QPointF(100, centre.y()))), 1);
        const qreal length = QLineF(filter().startPoint, filter().finishPoint).length();
        stage.press(at(QPointF(centre.x() - 80, centre.y())));
        stage.move(at(QPointF(centre.x() - 80, centre.y() - 80)));
        QCOMPARE(stage.view->cursor().shape(), Qt::SizeBDiagCursor);
        stage.release(at(QPointF(centre.x() - 80, centre.y() - 80)));
        const QPointF newCentre = (filter().startPoint + filter().finishPoint) / 2;
        QVERIFY(QLineF(newCentre, centre).length() < 0.01);
        QVERIFY(qAbs(QLineF(filter().startPoint, filter().finishPoint).length() - length) < 0.01);
        QVERIFY(qAbs(QLineF(filter().startPoint, filter().finishPoint).angle() - 225) < 0.01);

        // The centre moves the whole filter.
        const QPointF start = filter().startPoint;
        stage.drag(at(newCentre), at(newCentre + QPointF(30, -20)));
        QVERIFY(QLineF(filter().startPoint, start + QPointF(30, -20)).length() < 0.01);
    }

    void lineStrengths_data()
    {
        QTest::addColumn<int>("strength");
        QTest::addColumn<int>("dark");
        QTest::addColumn<int>("light");
        QTest::newRow("start") << 255 << 200 << 255;
        QTest::newRow("middle") << 205 << 160 << 205;
        QTest::newRow("finish") << 155 << 121 << 155;
    }

    void lineStrengths()
    {
        QFETCH(int, strength);
        QFETCH(int, dark);
        QFETCH(int, light);
        QCOMPARE(graduated()->darkColor(strength).alpha(), dark);
        QCOMPARE(graduated()->lightColor(strength).alpha(), light);
    }

    // Start and finish on one point: no direction, so no line to hit or draw, and no crash.
    void graduatedWithoutDirection()
    {
        enter(ToolMode::GraduatedFilter);
        stage.list().append(RegionPreset());
        filter().startPoint = filter().finishPoint = QPointF(300, 200);
        graduated()->selectRegion(&filter());
        QVERIFY(graduated()->spanLine(at(QPointF(300, 200)), QPointF(0, 0)).isNull());
        QVERIFY(!(Graduated::pointLineDistance(QPointF(1, 1), QLineF(QPointF(5, 5), QPointF(5, 5))) < 1e9));
        QCOMPARE(graduated()->handleHit(at(QPointF(100, 100))), 4);
        stage.view->repaint();
        // A press on its centre selects it; a drag there moves nothing and creates nothing.
        stage.drag(at(QPointF(300, 200)), at(QPointF(300, 208)));
        QCOMPARE(stage.list().size(), 1);
    }

    void radialDrawnUpLeftBecomesPositive()
    {
        enter(ToolMode::RadialFilter);
        const QPoint from = at(QPointF(300, 200));
        stage.press(from);
        stage.move(from + QPoint(-40, -30));
        stage.move(from + QPoint(-60, -50));
        QCOMPARE(stage.list().size(), 1);
        QCOMPARE(filter().ellipse, QRectF(360, 250, -120, -100));
        stage.release(from + QPoint(-60, -50));
        QCOMPARE(filter().ellipse, QRectF(240, 150, 120, 100));
    }

    void radialHandles()
    {
        enter(ToolMode::RadialFilter);
        stage.list().append(RegionPreset());
        filter().ellipse = QRectF(200, 150, 200, 100);
        radial()->selectRegion(&filter());
        RadialGradient *tool = radial();
        // Left, top, right, bottom, inside, ring, nothing; a side wins over the inside.
        const QList<QPair<QPointF, int>> hits{{{205, 200}, 1}, {{300, 155}, 3}, {{395, 200}, 2}, {{300, 245}, 4},
                                               {{260, 200}, 0}, {{375, 160}, 5}, {{300, 60}, 6}};
        for (const auto &hit : hits)
            QCOMPARE(tool->handleHit(at(hit.first)), hit.second);

        // The right side dragged by d widens by 2d about the fixed centre.
        stage.drag(at(QPointF(400, 200)), at(QPointF(425, 200)));
        QCOMPARE(filter().ellipse, QRectF(175, 150, 250, 100));

        // The ring rotates; past 180 degrees it wraps.
        filter().rotate = 170.0f;
        const QPointF c = filter().ellipse.center();
        // A point of the ring in the ellipse's own frame, turned with it onto the view.
        QTransform turn;
        turn.rotate(170);
        const QPointF on = c + turn.map(QPointF(75, -40));
        QCOMPARE(tool->handleHit(at(on)), 5);
        QLineF turned(c, on);
        turned.setAngle(turned.angle() - 20); // 20 degrees clockwise on screen
        stage.drag(at(on), at(turned.p2()), 1);
        QVERIFY2(qAbs(filter().rotate - -170.0f) < 0.5f, qPrintable(QString::number(filter().rotate)));
    }

    void radialSideCursors_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<float>("rotate");
        QTest::addColumn<int>("shape");
        QTest::newRow("left, level") << 1 << 0.0f << int(Qt::SizeHorCursor);
        QTest::newRow("top, level") << 3 << 0.0f << int(Qt::SizeVerCursor);
        QTest::newRow("right, 45") << 2 << 45.0f << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom, -45") << 4 << -45.0f << int(Qt::SizeFDiagCursor);
    }

    void radialSideCursors()
    {
        QFETCH(int, side);
        QFETCH(float, rotate);
        QFETCH(int, shape);
        QCOMPARE(int(RadialGradient::sideCursor(side, rotate)), shape);
    }

    // Half axes of 3.75 pixels make the inside test divide by zero: it answers "not inside".
    void radialDegenerateAxes()
    {
        enter(ToolMode::RadialFilter);
        stage.list().append(RegionPreset());
        filter().ellipse = QRectF(296.25, 196.25, 7.5, 7.5);
        radial()->selectRegion(&filter());
        // Every point this close is near a side, the left tested first.
        QCOMPARE(radial()->handleHit(at(QPointF(300, 190))), 1);
        QCOMPARE(radial()->handleHit(at(QPointF(300, 215))), 4);
        QCOMPARE(radial()->handleHit(at(QPointF(330, 230))), 6);
        filter().ellipse = QRectF(300, 200, 0, 0);
        QCOMPARE(radial()->handleHit(at(QPointF(330, 230))), 6);
        stage.view->repaint();
    }

    void radialHoverAsksForComputeOnTheGpu_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::newRow("gpu") << true;
        QTest::newRow("cpu") << false;
    }

    void radialHoverAsksForComputeOnTheGpu()
    {
        QFETCH(bool, gpu);
        enter(ToolMode::RadialFilter);
        AppConfig::instance().useGpu = gpu;
        QSignalSpy computes(radial(), &SpotRemoval::compute);
        for (int i = 0; i < 3; ++i)
            stage.move(at(QPointF(100 + 10 * i, 100)), Qt::NoButton);
        AppConfig::instance().useGpu = false;
        QCOMPARE(computes.count(), gpu ? 3 : 0);
    }
};

TESSARO_TEST_MAIN(TestGradientTools)
#include "tst_gradienttools.moc"
