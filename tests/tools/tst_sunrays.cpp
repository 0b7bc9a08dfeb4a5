// The sun-rays tool: a drag computes the engine's rays at drag quality, the quality levels after
// it, the marker's timing and drawing, and placing the sun with the mouse.
#include "testsupport.h"
#include "toolrig.h"

#include "shell/enginelinks.h"
#include "../engine/enginefixture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "app/appconfig.h"
#include "app/globals.h"
#include "engine/engine.h"
#include "panels/histogramwidget.h"
#include "presets/sunrayspreset.h"
#include "render/rays.h"
#include "tools/sunrays.h"

namespace {

// A photo with one bright spot, so the rays have something to feed on.
QImage spotPhoto(int w, int h, QPoint spot)
{
    // The disc's radii are a tenth of the width both ways, so it stays round: a 2400-wide photo
    // gets a radius of 240 on a grey ground of 60.
    QImage image = TestSupport::solidImage(w, h, QColor(60, 60, 60));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(spot), w / 10.0, w / 10.0);
    return image;
}

// Sets up by hand a view at half scale: view point (x, y) stands for image point (2x, 2y), and a
// 200x100 photo fills only 100x50 of the view. The tests' expected positions rest on this 0.5.
Document *photoDocument(const QImage &photo)
{
    Document *doc = EngineFixture::openDocument();
    doc->images[DocumentImage::Source] = photo;
    doc->images[DocumentImage::MainView] = QImage(photo.size() / 2, QImage::Format_RGB888);
    doc->mainTransform = QTransform::fromScale(0.5, 0.5);
    doc->mainVisibleRect = QRectF(0, 0, photo.width() / 2.0, photo.height() / 2.0);
    for (Preset *p : {&doc->preset, &doc->initialPreset}) {
        p->mainImg = photo;
        p->originImg = photo;
    }
    return doc;
}

// Paints the tool's marker over a plain background.
class MarkerView : public QWidget {
public:
    // Neither pointer is owned, and both must be set before the first paint, which uses the tool
    // unchecked.
    Sunrays *tool = nullptr;
    Document *doc = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The temporary painter ends with this statement, so none is active on the widget when
        // drawMarker receives it. The photo itself isn't drawn, so any lit pixel comes from the
        // marker.
        QPainter(this).fillRect(rect(), Qt::black);
        tool->drawMarker(this, doc);
    }
};

} // namespace

class TestSunrays : public QObject {
    Q_OBJECT

    Sunrays *tool() const { return TestTools::tools()->sunrays(); }
    RaysGenerator *rays() const { return Engine::instance()->raysGenerator(); }
    HistogramWidget *m_histogram = nullptr;

    // Hands the event straight to the tool's handler, past the widget and router. The point is in
    // view coordinates, and any type other than press or move ends up as a release.
    void press(Document *doc, QPoint at, QEvent::Type type = QEvent::MouseButtonPress)
    {
        QMouseEvent event(type, QPointF(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        if (type == QEvent::MouseButtonPress)
            tool()->mousePressEvent(&event, doc);
        else if (type == QEvent::MouseMove)
            tool()->mouseMoveEvent(&event, doc);
        else
            tool()->mouseReleaseEvent(&event, doc);
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        m_histogram = new HistogramWidget;
        EngineLinks::histogram(Engine::instance(), m_histogram);
    }
    void cleanupTestCase()
    {
        delete m_histogram;
    }
    void cleanup()
    {
        // Runs after a failed check too, which may leave a drag open on the tool the tests share.
        // The release needs the current document, so it comes before the closing.
        if (tool()->isDragging())
            press(Engine::instance()->currentDocument(), QPoint(0, 0), QEvent::MouseButtonRelease);
        EngineFixture::closeAllDocuments();
    }

    // The three levels: texture size, work size and the layers' sizes.
    void qualityLevels()
    {
        const QImage photo = spotPhoto(2400, 1200, QPoint(800, 400));
        Document *doc = photoDocument(photo);
        SunraysPreset &preset = doc->preset.sunraysPreset;
        preset.amount = 60;
        preset.pos = QPointF(0.3, 0.3);
        rays()->setImage(photo);

        press(doc, QPoint(10, 10)); // a drag computes at drag quality
        QVERIFY(rays()->isLowQuality());
        QVERIFY(TestTools::router()->isDragging());
        // The drag outweighs the final true: the same call after the release gives the full-size
        // layer.
        rays()->computeRays(photo, preset, doc, true);
        QCOMPARE(rays()->currentTextureSize(), QSize(128, 256));
        // The longer side is brought to 1024 and the shape kept: 1200 * 1024 / 2400 = 512. The
        // view's layer follows the main view instead, 1200x600.
        QCOMPARE(doc->images[DocumentImage::Rays].size(), QSize(1024, 512));
        QCOMPARE(doc->images[DocumentImage::RaysView].size(), photo.size() / 2);
        press(doc, QPoint(10, 10), QEvent::MouseButtonRelease);
        QVERIFY(!TestTools::router()->isDragging());
        QVERIFY(!rays()->isLowQuality());

        rays()->computeRays(photo, preset, doc, false);
        QCOMPARE(rays()->currentTextureSize(), QSize(256, 512));
        // The work area is square here although the layer keeps the photo's 2:1 shape.
        QCOMPARE(rays()->currentWorkSize(), QSize(1024, 1024));
        QCOMPARE(doc->images[DocumentImage::Rays].size(), QSize(1024, 512));

        rays()->computeRays(photo, preset, doc, true);
        QCOMPARE(rays()->currentTextureSize(), QSize(256, 1024));
        QCOMPARE(rays()->currentWorkSize(), photo.size());
        QCOMPARE(doc->images[DocumentImage::Rays].size(), photo.size());
        QCOMPARE(doc->images[DocumentImage::Rays].format(), QImage::Format_RGB888);
        // The sizes alone would also pass for an entirely black layer.
        QVERIFY(TestSupport::anyLit(doc->images[DocumentImage::Rays]));
    }

    // Held 3 s, then 75 steps of 20 ms down to nothing.
    void markerTiming()
    {
        tool()->showMarker();
        QCOMPARE(tool()->currentMarkerOpacity(), 1.0f);
        QVERIFY(tool()->markerDelayTimer().isActive());
        QCOMPARE(tool()->markerDelayTimer().interval(), 3000);
        QVERIFY(!tool()->markerFadeTimer().isActive());
        // The timeouts are called by hand and no event loop runs in between, so the test neither
        // waits three seconds nor has the timers add steps of their own.
        tool()->delayTimeout();
        QVERIFY(!tool()->markerDelayTimer().isActive());
        QVERIFY(tool()->markerFadeTimer().isActive());
        QCOMPARE(tool()->markerFadeTimer().interval(), 20);
        int steps = 0;
        // The limit of 200 ends the loop if the opacity never reaches zero.
        while (tool()->currentMarkerOpacity() > 0.0f && steps < 200) {
            tool()->fadeTimeout();
            ++steps;
        }
        // Repeated float subtraction can leave a tiny remainder after step 75, which takes one
        // more step to clear.
        QVERIFY(steps >= 75 && steps <= 76);
        tool()->fadeTimeout();
        QVERIFY(!tool()->markerFadeTimer().isActive());
    }

    // A click places the sun through the view transform; only a sun off the photo is marked; a
    // move without a press changes nothing; the drag holds the histogram.
    void placingTheSun()
    {
        Document *doc = photoDocument(TestSupport::gradientImage(200, 100));
        Preset &p = doc->preset;
        p.sunraysPreset.pos = QPointF(0.25, 0.25);
        MarkerView view;
        view.tool = tool();
        view.doc = doc;
        // Larger than the 100x50 the photo covers, so a marker beside the photo still falls inside
        // the widget.
        view.resize(200, 120);

        // Were this move accepted, the sun would land on (0.4, 0.2).
        press(doc, QPoint(40, 10), QEvent::MouseMove);
        QCOMPARE(p.sunraysPreset.pos, QPointF(0.25, 0.25));

        // Positions are fractions of the photo and aren't clamped to 0..1: 300 / 200 = 1.5 and 40
        // / 100 = 0.4.
        press(doc, QPoint(150, 20)); // image (300, 40): right of the photo
        QCOMPARE(p.sunraysPreset.pos, QPointF(1.5, 0.4));
        QVERIFY(!m_histogram->computeEnabled);
        press(doc, QPoint(160, 30), QEvent::MouseMove);
        QCOMPARE(p.sunraysPreset.pos, QPointF(1.6, 0.6));
        press(doc, QPoint(160, 30), QEvent::MouseButtonRelease);
        QVERIFY(m_histogram->computeEnabled);
        QVERIFY(!tool()->isDragging());
        QVERIFY(TestSupport::anyLit(view.grab().toImage()));

        // Image (40, 40) is inside the photo, so the position becomes (0.2, 0.4) and the grab must
        // stay black.
        press(doc, QPoint(20, 20));
        press(doc, QPoint(20, 20), QEvent::MouseButtonRelease);
        QCOMPARE(p.sunraysPreset.pos, QPointF(0.2, 0.4));
        QVERIFY(!TestSupport::anyLit(view.grab().toImage()));
    }
};

TESSARO_TEST_MAIN(TestSunrays)
#include "tst_sunrays.moc"
