/*
 * Checks that a CpuView shows the front frame of the CpuRenderer it was given, and lets go of it
 * when the renderer drops its buffers or is destroyed. The first test fills a Document, passes it
 * to setParamAndRender() and lets settle() deliver events before it compares view and renderer.
 * The caption test needs no renderer: it paints a view into an image and probes pixels.
 */
#include "testsupport.h"
#include "../render/renderfixture.h"

#include "presets/document.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"

#include <QCoreApplication>

#include <memory>

namespace {

// The main view is the 64x48 photo at half size, 32x24, which the 0.5 transform has to match. The
// rect's corner is fractional so that rounding shows: 5.6 and 2.2 give the offset (6, 2), cutting
// off would give (5, 2).
void setUp(Document &doc)
{
    const QImage image = RenderFixture::photo(64, 48);
    doc.images[DocumentImage::Source] = image;
    doc.images[DocumentImage::MainView] = image.scaled(32, 24);
    doc.preset.mainImg = image;
    doc.mainTransform = QTransform::fromScale(0.5, 0.5);
    doc.mainVisibleRect = QRectF(5.6, 2.2, 32, 24);
}

// Posted events are delivered on this thread after each wait. It gives up after 20 rounds without
// telling the caller, so a renderer that never falls idle cannot hang the test here.
void settle(CpuRenderer &renderer)
{
    for (int i = 0; i < 20 && !renderer.isIdle(); ++i) {
        renderer.waitForRender();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

class TestCpuView : public QObject {
    Q_OBJECT
private slots:
    void showsTheRenderersFrames()
    {
        Document doc;
        setUp(doc);
        auto renderer = std::make_unique<CpuRenderer>();
        CpuView view;
        view.setRenderer(renderer.get());
        QVERIFY(!view.currentImage());

        renderer->setParamAndRender(&doc, false);
        settle(*renderer);
        QVERIFY(view.currentImage());
        QCOMPARE(view.currentImage(), renderer->frontImage());
        QCOMPARE(view.imageOffset(), QPoint(6, 2));

        // A full render shows nothing new.
        renderer->setParamAndRender(&doc, true);
        renderer->waitForRender();
        settle(*renderer);
        QCOMPARE(view.currentImage(), renderer->frontImage());

        // A second view handed the same renderer shows the frame it already has.
        CpuView late;
        late.setRenderer(renderer.get());
        QCOMPARE(late.currentImage(), renderer->frontImage());
        QCOMPARE(late.imageOffset(), QPoint(6, 2));

        // The buffers dropped (a closed document), then the renderer gone: no view keeps a
        // pointer into freed memory.
        renderer->clear();
        QVERIFY(!view.currentImage());
        renderer->setParamAndRender(&doc, false);
        settle(*renderer);
        QVERIFY(late.currentImage());
        renderer.reset();
        QVERIFY(!late.currentImage());
        QVERIFY(!view.renderer());
        view.grab(); // paints without the renderer
    }

    void afterCaption()
    {
        CpuView view;
        view.resize(300, 200);
        view.setShowAfter(true);
        QImage shot(view.size(), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        view.render(&shot);
        // Filled box from (10,10) to (89,35), background outside it.
        const QColor inside = shot.pixelColor(12, 12);
        QVERIFY(inside != shot.pixelColor(95, 12));
        // Columns 89 and 90 pin the right edge to the pixel; rows 34 and 36 leave row 35
        // unchecked.
        QCOMPARE(shot.pixelColor(89, 34), inside);
        QVERIFY(shot.pixelColor(90, 12) != inside);
        QVERIFY(shot.pixelColor(12, 36) != inside);
    }
};

TESSARO_TEST_MAIN(TestCpuView)
#include "tst_cpuview.moc"
