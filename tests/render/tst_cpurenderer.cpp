#include "testsupport.h"
#include "renderfixture.h"

#include "render/cpurenderer.h"
#include "presets/document.h"
#include "render/fxthread.h"
#include "presets/preset.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>

using RenderFixture::bandPipeline;
using RenderFixture::photo;

namespace {

void setUp(Document &doc, int width = 64, int height = 48)
{
    const QImage image = photo(width, height);
    doc.images[DocumentImage::Source] = image;
    doc.images[DocumentImage::MainView] = image.scaled(width / 2, height / 2);
    doc.preset.mainImg = image;
    doc.mainTransform = QTransform::fromScale(0.5, 0.5);
    doc.mainVisibleRect = QRectF(3.4, 2.6, width / 2, height / 2);
}


// Lets every finished render complete (its completion is queued to this thread) until idle.
void settle(CpuRenderer &renderer)
{
    for (int i = 0; i < 20 && !renderer.isIdle(); ++i) {
        renderer.waitForRender();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

class TestCpuRenderer : public QObject {
    Q_OBJECT
private slots:
    void onlyLastQueuedPreviewRuns()
    {
        Document doc;
        setUp(doc);
        CpuRenderer renderer;
        renderer.setParamAndRender(&doc, false);
        QCOMPARE(renderer.renderCount(), 1);
        QVERIFY(!renderer.isIdle());
        for (int i = 1; i <= 10; ++i) {
            doc.preset.contrast.value = 5 * i;
            renderer.setParamAndRender(&doc, false);
        }
        QCOMPARE(renderer.renderCount(), 1);
        QVERIFY(renderer.isPending());
        settle(renderer);
        QVERIFY(renderer.isIdle());
        QVERIFY(!renderer.isPending());
        QCOMPARE(renderer.renderCount(), 2);
        QCOMPARE(renderer.renderPreset()->contrast.value, 50);

        Preset expected = doc.preset;
        expected.prepare();
        expected.grainPreset.prepare(0.5f, 64, 48);
        const QImage *front = renderer.frontImage();
        QVERIFY(front);
        QCOMPARE(*front, bandPipeline(doc.images[DocumentImage::MainView], expected, 2));
    }

    // No widget anywhere: a preview announces its frame and where it sits, a full render its
    // result, each once and only for its own kind.
    void signalsTellWhatEnded()
    {
        Document doc;
        setUp(doc);
        CpuRenderer renderer;
        QVector<QPair<const QImage *, QPoint>> frames;
        int fulls = 0;
        connect(&renderer, &CpuRenderer::frameReady, this,
                [&](const QImage *frame, const QPoint &offset) { frames.append({frame, offset}); });
        connect(&renderer, &CpuRenderer::fullRenderDone, this, [&] { ++fulls; });

        renderer.setParamAndRender(&doc, false);
        settle(renderer);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(fulls, 0);
        QVERIFY(frames.at(0).first);
        QCOMPARE(frames.at(0).first, renderer.frontImage());
        // The view rectangle's origin, rounded.
        QCOMPARE(frames.at(0).second, QPoint(3, 3));
        QCOMPARE(renderer.frontOffset(), QPoint(3, 3));
        QCOMPARE(renderer.shownRender(), 1);

        renderer.setParamAndRender(&doc, true);
        renderer.waitForRender();
        settle(renderer);
        QCOMPARE(fulls, 1);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(renderer.shownRender(), 1);
        QVERIFY(renderer.resultImage());

        // Dropping the buffers tells a view to let go of the frame before it is freed.
        renderer.clear();
        QCOMPARE(frames.size(), 2);
        QVERIFY(!frames.at(1).first);
    }

    void fullRenderTakesOverPendingPreview()
    {
        Document doc;
        setUp(doc);
        CpuRenderer renderer;
        renderer.setParamAndRender(&doc, false);
        doc.preset.contrast.value = 30;
        renderer.setParamAndRender(&doc, false);
        QVERIFY(renderer.isPending());

        renderer.setParamAndRender(&doc, true);
        QVERIFY(!renderer.isPending());
        renderer.waitForRender();
        QVERIFY(renderer.resultImage());
        QCOMPARE(renderer.resultImage()->size(), QSize(64, 48));

        // The stale completion of the first preview must not end the full render early, and the
        // preview that was waiting is rendered once the full render is done.
        settle(renderer);
        QVERIFY(renderer.isIdle());
        QCOMPARE(renderer.renderCount(), 3);
        QVERIFY(renderer.frontImage());
        QCOMPARE(renderer.frontImage()->size(), QSize(32, 24));
        QCOMPARE(renderer.renderPreset()->contrast.value, 30);
        QCOMPARE(renderer.resultImage()->size(), QSize(64, 48));
    }

    void resultFormat_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<int>("format");
        QTest::newRow("cut-out, transparent") << 20 << true << int(QImage::Format_ARGB32);
        QTest::newRow("cut-out, opaque") << 20 << false << int(QImage::Format_RGB888);
        QTest::newRow("colour mode, flag set") << 0 << true << int(QImage::Format_RGB888);
        QTest::newRow("colour mode") << 0 << false << int(QImage::Format_RGB888);
    }
    void resultFormat()
    {
        QFETCH(int, mode);
        QFETCH(bool, transparent);
        QFETCH(int, format);
        Document doc;
        setUp(doc);
        doc.preset.mode = mode;
        doc.preset.fgExtractPreset.transparentRender = transparent;
        CpuRenderer renderer;
        QVERIFY(!renderer.resultImage());
        renderer.setParamAndRender(&doc, true);
        renderer.waitForRender();
        QVERIFY(renderer.resultImage());
        QCOMPARE(int(renderer.resultImage()->format()), format);
        settle(renderer);
        renderer.releaseResultImage();
        QVERIFY(!renderer.resultImage());
    }

    void fullRenderMatchesBandPipeline()
    {
        Document doc;
        setUp(doc, 57, 41);
        doc.preset.contrast.value = 35;
        doc.preset.saturation.value = -25;
        doc.preset.tintPreset.value = 20;
        doc.preset.vignettingPreset.amount = -40;
        doc.preset.grainPreset.value = 30;
        // A frame left by a view showing part of the photo in a wide window.
        VignettingPreset &viewFrame = doc.preset.vignettingPreset;
        viewFrame.top = -0.4f;
        viewFrame.bottom = 0.2f;
        viewFrame.left = -0.1f;
        viewFrame.right = 0.9f;
        viewFrame.imageAspect = 2.5f;
        CpuRenderer renderer;
        renderer.setParamAndRender(&doc, true);
        renderer.waitForRender();
        settle(renderer);

        // The full render frames the whole photo with its own proportions.
        Preset expected = doc.preset;
        expected.prepare();
        expected.vignettingPreset.top = -1;
        expected.vignettingPreset.bottom = 1;
        expected.vignettingPreset.left = -1;
        expected.vignettingPreset.right = 1;
        expected.vignettingPreset.imageAspect = float(57.0 / 41.0);
        expected.grainPreset.prepare(1.0f, 57, 41);
        const QImage reference = bandPipeline(doc.preset.mainImg, expected, 3);
        QVERIFY(renderer.resultImage());
        QCOMPARE(*renderer.resultImage(), reference);
        QVERIFY(reference != doc.preset.mainImg);
        // The document's own state is never written by a render.
        QCOMPARE(doc.preset.vignettingPreset.top, -0.4f);
        QCOMPARE(doc.preset.vignettingPreset.imageAspect, 2.5f);
    }

    // The full render starts from the photo's own pixels, shared with the document: a stage that
    // edits them in place (here a graduated region) must work on its own copy.
    void fullRenderLeavesThePhotoAlone()
    {
        Document doc;
        setUp(doc);
        const QImage photoBefore = doc.preset.mainImg.copy();
        doc.preset.contrast.value = 20;
        CpuRenderer renderer;
        renderer.setParamAndRender(&doc, true);
        renderer.waitForRender();
        settle(renderer);
        QVERIFY(renderer.resultImage());
        const QImage withoutRegion = *renderer.resultImage();

        RegionPreset region;
        region.hue.value = 150;
        region.startPoint = QPointF(10, 0);
        region.finishPoint = QPointF(30, 0);
        doc.preset.graduatedPreset = {region};
        renderer.setParamAndRender(&doc, true);
        renderer.waitForRender();
        settle(renderer);
        QVERIFY(renderer.resultImage());
        QVERIFY(*renderer.resultImage() != withoutRegion);
        QCOMPARE(doc.preset.mainImg, photoBefore);
        QCOMPARE(doc.images[DocumentImage::Source], photoBefore);
    }

    // The rays a full render made stay with the document: the whole layer for the photo, and the
    // part the view shows at the view's size for the previews (the whole layer there made every
    // preview copy and rescale it).
    void fullRenderLeavesTheRaysAtViewSize()
    {
        Document doc;
        setUp(doc);
        doc.preset.sunraysPreset.amount = 50;
        // Dark left half, bright right half: the view part must be the photo's, scaled.
        QImage layer(64, 48, QImage::Format_RGB888);
        layer.fill(QColor(20, 20, 0));
        for (int y = 0; y < 48; ++y)
            std::fill_n(layer.scanLine(y) + 3 * 32, 3 * 32, uchar(220));
        CpuRenderHooks hooks;
        hooks.raysLayer = [&layer](const QImage &, const SunraysPreset &) { return layer; };
        CpuRenderer renderer;
        renderer.setHooks(hooks);
        renderer.setParamAndRender(&doc, true);
        renderer.waitForRender();
        settle(renderer);

        QCOMPARE(doc.images[DocumentImage::Rays], layer);
        const QImage &view = doc.images[DocumentImage::RaysView];
        QCOMPARE(view.size(), QSize(32, 24));
        // At half scale the step at photo x 32 lands at view x 16.
        QCOMPARE(view.pixelColor(5, 12).red(), 20);
        QCOMPARE(view.pixelColor(20, 12).red(), 220);

        doc.preset.contrast.value = 20;
        renderer.setParamAndRender(&doc, false);
        settle(renderer);
        QCOMPARE(renderer.frontImage()->size(), QSize(32, 24));
        QCOMPARE(doc.images[DocumentImage::RaysView].size(), QSize(32, 24));
    }

    void newViewSizeGetsNewBackBuffer()
    {
        Document doc;
        setUp(doc);
        CpuRenderer renderer;
        renderer.setParamAndRender(&doc, false);
        settle(renderer);
        QCOMPARE(renderer.frontImage()->size(), QSize(32, 24));
        // A view buffer in another format is rendered as RGB888 all the same.
        doc.images[DocumentImage::MainView] = photo(20, 10).convertToFormat(QImage::Format_RGB32);
        doc.preset.contrast.value = 20;
        renderer.setParamAndRender(&doc, false);
        QCOMPARE(renderer.frontImage()->size(), QSize(32, 24));
        settle(renderer);
        QCOMPARE(renderer.frontImage()->size(), QSize(20, 10));
        Preset expected = doc.preset;
        expected.prepare();
        QCOMPARE(*renderer.frontImage(), bandPipeline(photo(20, 10), expected, 1));
    }

    void clearDropsBuffers()
    {
        Document doc;
        setUp(doc);
        CpuRenderer renderer;
        renderer.setParamAndRender(&doc, false);
        settle(renderer);
        QVERIFY(renderer.frontImage());
        renderer.clear();
        QVERIFY(!renderer.frontImage());
        // Rendering again after a clear allocates fresh buffers.
        renderer.setParamAndRender(&doc, false);
        settle(renderer);
        QVERIFY(renderer.frontImage());
        QCOMPARE(renderer.frontImage()->size(), QSize(32, 24));
    }

    // Closing a document while a preview waits behind a running one: the queued completion must
    // not start a render on the freed document.
    void clearDropsThePendingRender()
    {
        CpuRenderer renderer;
        {
            auto doc = std::make_unique<Document>();
            setUp(*doc, 640, 480);
            renderer.setParamAndRender(doc.get(), false);
            doc->preset.contrast.value = 40;
            renderer.setParamAndRender(doc.get(), false);
            QVERIFY(renderer.isPending());
            renderer.waitForRender();
            renderer.clear();
            QVERIFY(!renderer.isPending());
        }
        settle(renderer);
        QVERIFY(renderer.isIdle());
        QCOMPARE(renderer.renderCount(), 1);
    }
};

TESSARO_TEST_MAIN(TestCpuRenderer)
#include "tst_cpurenderer.moc"
