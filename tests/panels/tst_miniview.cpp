/*
 * Checks the magnifier that shows part of the photo at full size in the Sharpness panel: how its
 * region is clamped, dragged, picked in the main view and rendered. The tests share one
 * PanelHarness; openSized() loads a photo of a chosen size, shows the magnifier's tab and settles,
 * and cleanup() leaves that tab and closes the photo. A test therefore has to call openSized()
 * before it reads a region. Positions come in two forms: lastRegion() is a rectangle in photo
 * pixels, while regionCenter() is an offset from the photo's centre.
 */
#include "testsupport.h"
#include "panelfixture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>

#include "panels/miniview.h"
#include "tools/denoise.h"
#include "panels/sharpnesswidget.h"

namespace {

// A stand-in for the main view: paints the magnifier's frame over a plain background.
class FrameHost : public QWidget {
public:
    MiniView *miniView = nullptr;
    Document *document = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        {
            // The painter's scope ends before drawFrame() gets the same widget, because Qt allows
            // only one active painter on a paint device at a time.
            QPainter painter(this);
            painter.fillRect(rect(), QColor(60, 60, 60));
        }
        if (miniView)
            miniView->drawFrame(this, document);
    }
};

QMouseEvent mouseEvent(QEvent::Type type, const QPointF &pos)
{
    return QMouseEvent(type, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

} // namespace

class TestMiniView : public QObject {
    Q_OBJECT
    PanelHarness h;

    Preset &preset() { return h.document()->preset; }
    MiniView *mini() { return h.colorCorrection->sharpnessWidget()->miniView(); }

    // Opens a photo of the given size in place of the fixture's and shows the Sharpness tab.
    Document *openSized(int width, int height)
    {
        AutoFixture::photo(width, height).save(h.dir.filePath("photo.png"));
        Document *doc = h.openPhoto();
        h.colorCorrection->setCurrentTab(2);
        h.settle();
        return doc;
    }

private slots:
    void initTestCase() { h.setUp(); }
    void cleanupTestCase() { h.tearDown(); }
    void cleanup()
    {
        // Leaving the tab hides the magnifier, which also ends select mode, so a test that stops
        // early doesn't pass it on to the next.
        h.colorCorrection->setCurrentTab(0);
        h.closePhoto();
    }

    void smallPhotoIsClampedAndCentred()
    {
        QVERIFY(openSized(400, 100));
        QVERIFY(mini()->isVisible());
        QCOMPARE(mini()->size(), QSize(175, 175));
        QVERIFY(mini()->computations > 0);
        // The region is centred on (400 - 1) / 2 = 199 and starts at 199 - 87 = 112. The photo is
        // lower than 175, so all 100 rows are shown, (175 - 100) / 2 = 37 down; rows 15 and 165
        // fall in the bands above and below it.
        QCOMPARE(mini()->lastRegion(), QRect(112, 0, 175, 100));
        QCOMPARE(mini()->imageOffset(), QPoint(0, 37));
        const QImage shown = mini()->grab().toImage();
        QCOMPARE(QColor(shown.pixel(87, 15)), QColor(27, 29, 31));
        QCOMPARE(QColor(shown.pixel(87, 165)), QColor(27, 29, 31));
        QVERIFY(QColor(shown.pixel(87, 87)) != QColor(27, 29, 31));
    }

    void dragPastTheEdgeClamps()
    {
        QVERIFY(openSized(320, 240));
        const QRect start = mini()->lastRegion();
        QCOMPARE(start.size(), QSize(175, 175));
        QTest::mousePress(mini(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 80));
        GuiTest::sendDrag(mini(), QPoint(60, 80));
        // The photo follows the cursor, so dragging 40 to the right moves the region 40 to the
        // left, from a centred start at 159 - 87 = 72 to 32. The next step would reach -8 and
        // stops at 0.
        QCOMPARE(mini()->lastRegion().left(), start.left() - 40);
        for (int x = 100; x <= 170; x += 35)
            GuiTest::sendDrag(mini(), QPoint(x, 80));
        QCOMPARE(mini()->lastRegion().left(), 0);
        const QPoint centre = mini()->regionCenter();
        GuiTest::sendDrag(mini(), QPoint(174, 80));
        // The stored centre is clamped as well as the region: movement past the edge isn't saved
        // up to be dragged back first.
        QCOMPARE(mini()->regionCenter(), centre);
        QCOMPARE(mini()->lastRegion().left(), 0);
        QTest::mouseRelease(mini(), Qt::LeftButton, Qt::NoModifier, QPoint(174, 80));
    }

    void regionEqualsTheFullRender()
    {
        QVERIFY(openSized(320, 240));
        Preset edited = preset();
        edited.exposure.value = 30;
        edited.contrast.value = 25;
        edited.saturation.value = -20;
        edited.hsl[0].hue = 30;
        edited.hsl[5].lightness = -40;
        // Vignetting depends on where a pixel lies in the whole photo, so a region rendered as a
        // picture of its own would not match.
        edited.vignettingPreset.amount = -60;
        edited.curvePreset.g = QPolygonF(QVector<QPointF>{{0, 0}, {0.5, 0.6}, {1, 1}});
        edited.prepare();
        emit h.engine()->setPreset(edited);
        // This offset keeps all 175 × 175 pixels inside the photo, so clamping doesn't alter the
        // expected rectangle.
        mini()->setRegionCenter(QPoint(40, -20));
        h.engine()->compute();
        h.settle();
        const QImage region = mini()->regionImage().copy();
        const QRect where = mini()->lastRegion();
        // Centre (159, 119) + (40, -20) = (199, 99).
        QCOMPARE(where, QRect(112, 12, 175, 175));

        h.engine()->renderFinal();
        const QImage *full = h.renderer->resultImage();
        QVERIFY(full && !full->isNull());
        const QImage expected = full->copy(where).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(TestSupport::maxChannelDifference(region, expected), 0);
        // Rules out a match in which neither side has the edits.
        QVERIFY(region != preset().mainImg.copy(where).convertToFormat(QImage::Format_RGB888));
    }

    void selectFrameFollowsTheCursor()
    {
        Document *doc = openSized(320, 240);
        QVERIFY(doc);
        FrameHost host;
        host.resize(300, 200);
        host.miniView = mini();
        host.document = doc;
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Taken before select mode starts, to show later that the frame appears and, after the
        // pick, is gone again.
        const QImage plain = host.grab().toImage();

        // Before the first drawFrame the main view is unknown: select mode starts anyway.
        QTest::mouseClick(GuiTest::child<QPushButton>(h.colorCorrection->sharpnessWidget(), "minizoomButton"),
                          Qt::LeftButton);
        QVERIFY(mini()->isSelecting());
        doc->viewScale = 0.5f;
        QMouseEvent move = mouseEvent(QEvent::MouseMove, QPointF(100.4, 80.6));
        mini()->mainMouseMove(&move, doc);
        const QImage framed = host.grab().toImage();
        QVERIFY(framed != plain);
        // 87 × 87 around (100, 81): the inner line starts at 100 - 43 - 1, the outer one a pixel out.
        const QColor background(60, 60, 60);
        QCOMPARE(QColor(framed.pixel(54, 81)), background);
        QVERIFY(QColor(framed.pixel(55, 81)) != background);
        QVERIFY(QColor(framed.pixel(56, 81)) != background);
        QCOMPARE(QColor(framed.pixel(57, 81)), background);
        int right = 0;
        for (int x = 0; x < framed.width(); ++x)
            if (QColor(framed.pixel(x, 81)) != background)
                right = x;
        QVERIFY(right - 55 >= 87 && right - 55 <= 89);

        // A press outside the view changes nothing; inside it picks the region and ends selecting.
        const QPoint before = mini()->regionCenter();
        QMouseEvent outside = mouseEvent(QEvent::MouseButtonPress, QPointF(-5, 10));
        mini()->mainMousePress(&outside, doc);
        QVERIFY(mini()->isSelecting());
        QCOMPARE(mini()->regionCenter(), before);
        QMouseEvent inside = mouseEvent(QEvent::MouseButtonPress, QPointF(30, 40));
        mini()->mainMousePress(&inside, doc);
        QVERIFY(!mini()->isSelecting());
        const QPoint c((preset().mainImg.width() - 1) / 2, (preset().mainImg.height() - 1) / 2);
        const QPoint picked = doc->mainTransform.inverted().map(QPointF(30, 40)).toPoint();
        // Half the region, 87, has to fit on each side, so x stays in 87..233 and y in 87..153. A
        // press that maps to (30, 40) becomes (87, 87) and, less the centre (159, 119), is stored
        // as (-72, -32).
        const QPoint clamped(qBound(87, picked.x(), 320 - 87), qBound(87, picked.y(), 240 - 87));
        QCOMPARE(mini()->regionCenter(), clamped - c);
        QCOMPARE(host.grab().toImage(), plain);
    }

    void pressOutsideSelectModeChangesNothing()
    {
        Document *doc = openSized(320, 240);
        const QPoint before = mini()->regionCenter();
        // The counter reveals a needless render even when the region stays the same.
        const int renders = mini()->computations;
        QMouseEvent press = mouseEvent(QEvent::MouseButtonPress, QPointF(10, 10));
        mini()->mainMousePress(&press, doc);
        QCOMPARE(mini()->regionCenter(), before);
        QCOMPARE(mini()->computations, renders);
    }

    void hidingEndsSelectMode()
    {
        QVERIFY(openSized(320, 240));
        mini()->minizoomButtonClicked();
        QVERIFY(mini()->isSelecting());
        h.colorCorrection->setCurrentTab(0);
        QVERIFY(!mini()->isSelecting());
    }

    void denoiseMode()
    {
        QVERIFY(openSized(320, 240));
        h.colorCorrection->setCurrentTab(0);
        MiniView view;
        view.denoiseMode = true;
        view.resize(64, 48);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        preset().denoisePreset.strength = 0;
        // The strength is written straight into the preset, with no signal sent, so the test calls
        // compute() itself after each change.
        view.compute();
        const QRect where = view.lastRegion();
        QCOMPARE(where.size(), QSize(64, 48));
        const QImage plain = preset().mainImg.copy(where).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(view.regionImage(), plain);

        preset().denoisePreset.strength = 60;
        view.compute();
        QVERIFY(TestSupport::maxChannelDifference(view.regionImage(), plain) > 0);
        // What the full pass will give there, also once the working image holds a denoised photo
        // (the preview starts from the file image, not from the last result).
        const QImage full = Denoise::denoised(preset().mainFileImg, preset().mainFileImg.rect(), 60);
        QCOMPARE(view.regionImage(), full.copy(where));
        preset().mainImg = full;
        view.compute();
        QCOMPARE(view.regionImage(), full.copy(where));
    }
};

TESSARO_TEST_MAIN(TestMiniView)
#include "tst_miniview.moc"
