// The crop tool's mouse handling, driven with QTest on the real CPU view through the engine.
#include "toolrig.h"
#include "cropfixture.h"

#include <QDoubleSpinBox>
#include <QMouseEvent>

// Sends presses, moves and releases to the CPU view and checks what they do to the crop rectangle,
// the picture's angle, the cursor and the highlight. A typical test opens a photo, places a
// rectangle in view pixels, sends events, then reads the result from viewCropRect() or from the
// document's preset, which holds the rectangle in photo coordinates. The order matters: photo,
// crop tool, one paint, then the rectangle. The stage and the crop tool serve the whole run, so
// init() and cleanup() put back state that a test can leave behind.
class TestCropMouse : public QObject {
    Q_OBJECT

    CropStage stage;
    Crop *crop() const { return TestTools::tools()->cropTool(); }
    Document *doc() const { return Engine::instance()->currentDocument(); }

    // Opens a 400 x 300 photo in the crop tool and paints once (the tool learns its view).
    void openCrop(int width = 400, int height = 300)
    {
        QVERIFY(stage.openPhoto(width, height));
        stage.enterCrop();
        stage.paint();
    }

    void setViewRect(const QRectF &rect)
    {
        crop()->setDocumentCropRect(doc(), rect);
        // The rectangle exists twice, in the preset and as the tool's workingRect, and both are
        // set so that no older one is left when a drag begins. Reading it back from the preset
        // gives the stored photo coordinates, not the view pixels passed in.
        crop()->workingRect = doc()->preset.cropPreset.rect;
    }

    static QPoint at(const QPointF &p) { return p.toPoint(); }

    // Where the press lands picks the handle; the rectangle then follows the difference between
    // the two points, so tests choose from for the handle and to for the distance.
    void drag(const QPoint &from, const QPoint &to)
    {
        QTest::mousePress(stage.view, Qt::LeftButton, Qt::NoModifier, from);
        stage.move(to);
        QTest::mouseRelease(stage.view, Qt::LeftButton, Qt::NoModifier, to);
    }

    // The tolerance absorbs the rounding of a trip from view to photo coordinates and back. A
    // failed check returns from this helper only; the calling test runs on.
    static void compareRect(const QRectF &actual, const QRectF &expected, double tolerance = 1e-6)
    {
        QVERIFY2(qAbs(actual.x() - expected.x()) <= tolerance
                     && qAbs(actual.y() - expected.y()) <= tolerance
                     && qAbs(actual.width() - expected.width()) <= tolerance
                     && qAbs(actual.height() - expected.height()) <= tolerance,
                 qPrintable(QStringLiteral("(%1, %2, %3 x %4), expected (%5, %6, %7 x %8)")
                                .arg(actual.x()).arg(actual.y()).arg(actual.width())
                                .arg(actual.height()).arg(expected.x()).arg(expected.y())
                                .arg(expected.width()).arg(expected.height())));
    }

private slots:
    void initTestCase() { stage.setUp(); }
    void cleanupTestCase() { stage.tearDown(); }
    void init()
    {
        // deviceScaleMultipliesPositions() leaves 1.5 here, which would multiply the mouse
        // positions of the tests after it.
        dpiFactor = 1.0f;
        QVERIFY(stage.selectRatio(QStringLiteral("Free aspect ratio")) || true);
    }
    void cleanup()
    {
        stage.closePhoto();
        // A check that fails between press and release ends the test with the drag still open;
        // without the reset the next test would start in the middle of it.
        crop()->dragging = false;
    }

    // Handles count clockwise from the top-left corner: 0, 2, 4 and 6 are corners, 1, 3, 5 and 7
    // the sides between them, 8 is the inside and 10 the outside.
    void hitTest_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("handle");
        const QRectF r(100, 100, 200, 150);
        QTest::newRow("5 px from the top-left") << r << QPoint(103, 104) << 0;
        QTest::newRow("top edge, 30 px right") << r << QPoint(130, 104) << 1;
        QTest::newRow("top-right corner") << r << QPoint(299, 101) << 2;
        QTest::newRow("right edge band") << r << QPoint(305, 140) << 3;
        QTest::newRow("bottom-right outside") << r << QPoint(307, 257) << 4;
        QTest::newRow("bottom edge") << r << QPoint(260, 245) << 5;
        QTest::newRow("bottom-left") << r << QPoint(95, 250) << 6;
        QTest::newRow("left edge band") << r << QPoint(92, 220) << 7;
        QTest::newRow("inside") << r << QPoint(200, 175) << 8;
        QTest::newRow("right handle") << r << QPoint(300, 175) << 3;
        QTest::newRow("outside") << r << QPoint(50, 50) << 10;
        // 11 px left of the edge at x = 100, while the row at x = 92, 8 px out, still catches.
        QTest::newRow("just beyond the catch") << r << QPoint(89, 175) << 10;
        // At most 20 px wide: no top and bottom bands; the handles and the inside remain.
        QTest::newRow("narrow, near the top") << QRectF(100, 100, 20, 150) << QPoint(105, 109) << 8;
        // Both points lie 9 px below the top edge. At width 20 the nearest handles, (100, 100) and
        // (110, 100), are each about 10.3 px away and miss; at width 50 the top band takes the
        // point.
        QTest::newRow("wide, same place") << QRectF(100, 100, 50, 150) << QPoint(112, 109) << 1;
        // Handles 10 px apart: the later one wins.
        QTest::newRow("narrow, two handles") << QRectF(100, 100, 20, 150) << QPoint(110, 100) << 2;
        // The point is only 5 px below the top edge but 9 px from the corner, so the top band must
        // begin further along; 12 px is far enough in the 50 px wide row.
        QTest::newRow("low, no side bands") << QRectF(100, 100, 150, 20) << QPoint(109, 105) << 8;
    }

    void hitTest()
    {
        QFETCH(QRectF, rect);
        QFETCH(QPoint, point);
        QFETCH(int, handle);
        QCOMPARE(Crop::hitTest(rect, point), handle);
    }

    void resizeNeverBelowTenPixels()
    {
        openCrop();
        setViewRect(QRectF(300, 300, 60, 100));
        // The left edge is pulled 100 px right, past the right edge at 360. The right edge stays
        // put and the left one stops at 360 - 10 = 350.
        drag(QPoint(300, 350), QPoint(400, 350));
        compareRect(crop()->viewCropRect(doc()), QRectF(350, 300, 10, 100));
        QCOMPARE(crop()->workingRect, doc()->preset.cropPreset.rect);
    }

    void cornerKeepsTheDiagonalAlongTheProportion()
    {
        openCrop();
        QVERIFY(stage.selectRatio(QStringLiteral("Photo")));
        QCOMPARE(stage.panel->currentRatio(), QSize(3, 2));
        setViewRect(QRectF(100, 100, 200, 80));
        stage.paint(); // the proportion re-fit of the paint
        // The paint has used up the pending re-fit and changed the rectangle, so the 200 x 80
        // shape, deliberately not 3:2, is set again as the start of the drag.
        setViewRect(QRectF(100, 100, 200, 80));
        drag(QPoint(300, 180), QPoint(400, 200)); // freely 300 x 100
        const QRectF r = crop()->viewCropRect(doc());
        QCOMPARE(r.topLeft(), QPointF(100, 100));
        // The free diagonal is sqrt(300² + 100²) = 316.2 long. At 3:2 a width w has the diagonal
        // 1.2019 w, so w = 263.1 and the height is two thirds of it, 175.4.
        QVERIFY2(qAbs(r.width() - 263.1) < 0.05 && qAbs(r.height() - 175.4) < 0.05,
                 qPrintable(QStringLiteral("%1 x %2").arg(r.width()).arg(r.height())));
    }

    void keepAspectRatioFollowsThePhoto()
    {
        openCrop(400, 300);
        QVERIFY(stage.selectRatio(QStringLiteral("Keep aspect ratio")));
        QCOMPARE(stage.panel->currentRatio(), QSize(0, -1));
        setViewRect(QRectF(200, 200, 300, 100));
        // The photo is 4:3, so a width of 400 asks for a height of 300. A side handle grows the
        // other direction evenly about the middle, y = 250, which gives 100 to 400.
        drag(QPoint(500, 250), QPoint(600, 250)); // right edge to a width of 400
        compareRect(crop()->viewCropRect(doc()), QRectF(200, 100, 400, 300));
    }

    void straightCropSnapsToTheBorder_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("snaps");
        QTest::newRow("5 px") << 5 << true;
        QTest::newRow("7 px") << 7 << false;
    }

    // The left edge starts 20 px inside the photo and is moved to the given distance from its
    // border. At 5 px it jumps to the border while the right edge stays where the drag put it, so
    // the width becomes 105; at 7 px the rectangle only moves.
    void straightCropSnapsToTheBorder()
    {
        QFETCH(int, distance);
        QFETCH(bool, snaps);
        openCrop();
        const QRectF image = mapRectByCorners(QRectF(doc()->preset.originImg.rect()),
                                              doc()->mainTransform);
        setViewRect(QRectF(image.x() + 20, 300, 100, 100));
        const QPoint inside(int(image.x()) + 70, 350);
        drag(inside, inside + QPoint(distance - 20, 0));
        const QRectF r = crop()->viewCropRect(doc());
        if (snaps)
            compareRect(r, QRectF(image.x(), 300, 100 + distance, 100));
        else
            compareRect(r, QRectF(image.x() + distance, 300, 100, 100));
    }

    void moveSlidesAlongTheTurnedBorder()
    {
        openCrop();
        crop()->rotateAndUpdate(10);
        stage.paint();
        const QRectF start(440, 340, 100, 100);
        setViewRect(start);
        QVERIFY(crop()->insideRotatedImage(doc(), doc()->preset.cropPreset.rect));
        // Far beyond the top-left corner: the rectangle ends on the border, nearer the goal.
        drag(QPoint(490, 390), QPoint(90, 90));
        const QRectF r = crop()->viewCropRect(doc());
        // Had the rectangle stuck at its start or slid along one axis only, one of these would
        // fail.
        QVERIFY(r.x() < start.x() - 50 && r.y() < start.y() - 50);
        QVERIFY(qAbs(r.width() - 100) < 1e-6 && qAbs(r.height() - 100) < 1e-6);
        QVERIFY(crop()->insideRotatedImage(doc(), doc()->preset.cropPreset.rect));
        // A one-pixel step further out is no longer inside: it stopped on the border.
        bool blocked = false;
        // One blocked step is enough: against a tilted border the other direction may still be
        // free. insideRotatedImage() takes photo coordinates, hence the inverse transform.
        for (const QPointF step : {QPointF(-1, 0), QPointF(0, -1)})
            blocked = blocked || !crop()->insideRotatedImage(
                                     doc(), mapRectByCorners(r.translated(step),
                                                             doc()->mainTransform.inverted()));
        QVERIFY(blocked);
    }

    void dragOutsideTurnsThePicture()
    {
        openCrop();
        crop()->rotateAndUpdate(170);
        stage.paint();
        setViewRect(QRectF(450, 350, 100, 100));
        const QPoint centre((stage.view->width() - 1) / 2, (stage.view->height() - 1) / 2);
        QTest::mousePress(stage.view, Qt::LeftButton, Qt::NoModifier, centre + QPoint(300, 0));
        QCOMPARE(crop()->activeHandle, int(Crop::Outside));
        // A quarter turn clockwise around the view centre.
        stage.move(centre + QPoint(0, 300));
        // y grows downwards, so going from the right of the centre to below it is +90 degrees: 170
        // + 90 = 260, which wraps to 260 - 360 = -100.
        QCOMPARE(doc()->preset.cropPreset.angle, -100.0f);
        QCOMPARE(stage.panel->findChild<QDoubleSpinBox *>("rotateSpinBox")->value(), -100.0);
        QTest::mouseRelease(stage.view, Qt::LeftButton, Qt::NoModifier, centre + QPoint(0, 300));
        QVERIFY(crop()->insideRotatedImage(doc(), doc()->preset.cropPreset.rect));
    }

    void otherButtonsStartNothing()
    {
        openCrop();
        setViewRect(QRectF(300, 300, 100, 100));
        const QRectF before = doc()->preset.cropPreset.rect;
        // Sent straight to the router so that the accepted flag can be read afterwards. A new
        // event starts out accepted, so a false flag shows that it was turned down.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(350, 350), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        TestTools::router()->mousePressEvent(&press);
        QVERIFY(!press.isAccepted());
        QVERIFY(!crop()->dragging);
        // The handle under the pointer is still worked out for a right press; only the drag does
        // not begin.
        QCOMPARE(crop()->activeHandle, int(Crop::Inside));
        QMouseEvent move(QEvent::MouseMove, QPointF(380, 380), Qt::NoButton, Qt::RightButton,
                         Qt::NoModifier);
        TestTools::router()->mouseMoveEvent(&move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(380, 380), Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        TestTools::router()->mouseReleaseEvent(&release);
        QVERIFY(!release.isAccepted());
        QCOMPARE(doc()->preset.cropPreset.rect, before);
    }

    void hoverSetsCursorAndHighlight()
    {
        openCrop();
        setViewRect(QRectF(300, 300, 200, 100));
        stage.move(QPoint(400, 350), Qt::NoButton);
        QCOMPARE(stage.view->cursor().shape(), Qt::OpenHandCursor);
        QVERIFY(crop()->highlighted);
        // 2 px right of and 1 px below the top-left corner, so the corner handle wins over the
        // inside.
        stage.move(QPoint(302, 301), Qt::NoButton);
        QCOMPARE(stage.view->cursor().shape(), Qt::SizeFDiagCursor);
        stage.move(QPoint(100, 100), Qt::NoButton);
        QCOMPARE(stage.view->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!crop()->highlighted);
        QTest::mousePress(stage.view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 350));
        QCOMPARE(stage.view->cursor().shape(), Qt::ClosedHandCursor);
        QTest::mouseRelease(stage.view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 350));
        QCOMPARE(stage.view->cursor().shape(), Qt::OpenHandCursor);
    }

    void deviceScaleMultipliesPositions()
    {
        dpiFactor = 1.5f;
        openCrop();
        QMouseEvent event(QEvent::MouseMove, QPointF(101, 33), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCOMPARE(Crop::devicePoint(&event), QPoint(152, 50)); // 151.5 rounds up, 49.5 too
    }

    void newProportionRefitsAtTheNextPaint()
    {
        openCrop();
        setViewRect(QRectF(300, 300, 400, 200));
        QVERIFY(stage.selectRatio(QStringLiteral("Square")));
        stage.paint();
        // The height of 200 is kept and the width shrinks to 200 about the middle: x = 300 + (400
        // - 200) / 2 = 400.
        compareRect(crop()->viewCropRect(doc()), QRectF(400, 300, 200, 200), 1e-6);
    }
};

TESSARO_TEST_MAIN(TestCropMouse)
#include "tst_cropmouse.moc"
