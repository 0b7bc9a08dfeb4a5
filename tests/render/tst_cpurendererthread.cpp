/*
 * Runs whole CpuRendererThread renders on small pictures and compares the result pixel by pixel. A
 * Rig owns the images, the edit state, the FxThread band workers and the render thread; a test
 * edits rig.preset, calls render() and then looks at the destination or at the image slots the
 * render may fill. The workers keep pointers into the Rig, so the state has to be edited in place
 * before a render. Two tests do without a Rig: one calls the static applyBlurTo directly, the
 * other reads the stage flags and the view scale of a bare thread.
 */
#include "testsupport.h"
#include "renderfixture.h"

#include "render/cpurendererthread.h"
#include "engine/engine.h"
#include "render/fxthread.h"
#include "presets/preset.h"

#include <QPainter>

using RenderFixture::bandPipeline;
using RenderFixture::photo;

namespace {

// Four edits that each change colours pixel by pixel. The vignette edges of -1 and 1 span the
// frame of the whole picture, so the picture counts as uncropped.
void editedState(Preset &p)
{
    p.contrast.value = 35;
    p.saturation.value = -25;
    p.tintPreset.value = 20;
    p.vignettingPreset.amount = -40;
    p.vignettingPreset.top = -1;
    p.vignettingPreset.bottom = 1;
    p.vignettingPreset.left = -1;
    p.vignettingPreset.right = 1;
}


// The workers and the thread hold addresses of the members here, so a Rig has to stay where it was
// built. render() returns only after the thread has ended, so the destructor body deletes workers
// that are no longer running.
struct Rig {
    DocumentImages images;
    Preset preset;
    QImage destination;
    QVector<FxThread *> workers;
    CpuRendererThread thread;

    // Cuts the picture into bands of height / bands rows, and the last band also takes the
    // remainder: 47 rows in 4 bands give 0-11, 11-22, 22-33 and 33-47.
    Rig(const QImage &source, int bands, bool withDestination = true)
    {
        images[DocumentImage::Source] = source;
        preset.sourceImg = source;
        if (withDestination) {
            destination = QImage(source.size(), QImage::Format_RGB888);
            // A known filler, so that rows a render leaves unwritten show up against the expected
            // picture.
            destination.fill(QColor(9, 8, 7));
        }
        const int step = source.height() / bands;
        for (int i = 0; i < bands; ++i) {
            auto *w = new FxThread;
            // Slot 3 is still null here. The workers get its address, so they see the sharpening
            // copy that a later render puts into it.
            w->setParameters(&preset.sourceImg, withDestination ? &destination : nullptr,
                             &images[3], i * step,
                             i == bands - 1 ? source.height() : (i + 1) * step, &preset, bands);
            workers.append(w);
        }
        thread.setParameters(&images, &preset, QTransform(), withDestination ? &destination : nullptr,
                             source.width(), source.height(), true, QRectF());
        thread.setThreads(workers);
    }
    ~Rig() { qDeleteAll(workers); }
    void render()
    {
        // Prepared on each render rather than once in the constructor, because tests change the
        // preset after construction and between two renders.
        preset.prepare();
        thread.start();
        thread.wait();
    }
};

} // namespace

class TestCpuRendererThread : public QObject {
    Q_OBJECT
private slots:
    void colourStageMatchesBandPipeline_data()
    {
        QTest::addColumn<int>("bands");
        QTest::newRow("one band") << 1;
        QTest::newRow("uneven bands") << 4;
    }
    void colourStageMatchesBandPipeline()
    {
        QFETCH(int, bands);
        const QImage source = photo();
        Rig rig(source, bands);
        editedState(rig.preset);
        rig.render();

        // Copied after the render, so the reference works from the same prepared state. It uses 3
        // bands against 1 or 4 in the Rig, so equality also shows that the split leaves no trace.
        Preset expected = rig.preset;
        const QImage reference = bandPipeline(source, expected, 3);
        QCOMPARE(rig.destination, reference);
        QVERIFY(rig.destination != source);
        QVERIFY(rig.images[3].isNull()); // no unsharp mask: no sharpening copy
    }

    void unsharpPreparation()
    {
        const QImage source = photo();
        Rig rig(source, 2);
        rig.preset.unsharpMask.amount = 50;
        rig.preset.unsharpMask.radius = 2.0f;
        rig.render();
        QCOMPARE(rig.images[3].size(), source.size());

        // A second render on the same Rig has to clear the copy left by the first one, not merely
        // skip making a new one.
        rig.preset.unsharpMask.amount = 0;
        rig.render();
        QVERIFY(rig.images[3].isNull());
    }

    void cutoutModeRunsNothingElse()
    {
        const QImage source = photo();
        Rig rig(source, 2);
        editedState(rig.preset);
        // Toning and blur are switched on as well, so that any stage still running in mode 20
        // would change the destination or the working image.
        rig.preset.tonePreset.opacity = 80;
        rig.preset.blur.value = 40;
        rig.preset.mode = 20;
        rig.render();
        // Without an object mask the cut-out view shows the working image as it is.
        QCOMPARE(rig.destination, source);
        QCOMPARE(rig.preset.sourceImg, source);
    }

    void nullDestinationTouchesOnlyWorkingImage()
    {
        const QImage source = photo();
        Rig rig(source, 2, false);
        editedState(rig.preset);
        rig.preset.blur.value = 50;
        rig.preset.tonePreset.opacity = 100;
        rig.thread.setStages(true, true, true, true, true, true, true, false, false, false, false);
        rig.render();
        QCOMPARE(rig.preset.sourceImg, source);
        QVERIFY(rig.images[3].isNull());
        // Starts after the slot that the Rig filled with the source.
        for (int i = 1; i < DocumentImage::Count; ++i)
            QVERIFY(rig.images[size_t(i)].isNull());
    }

    void colourToning()
    {
        const QImage source = TestSupport::solidImage(8, 6, QColor(100, 100, 100));
        Rig rig(source, 1);
        rig.preset.tonePreset.opacity = 100;
        rig.preset.tonePreset.blend = QPainter::CompositionMode_SourceOver;
        rig.preset.tonePreset.color = rgb8{10, 200, 30};
        rig.render();
        QCOMPARE(rig.destination.pixelColor(3, 3), QColor(10, 200, 30));
    }

    void textureToningNeedsTexture()
    {
        // Without a texture nothing is drawn and nothing fails.
        const QImage source = TestSupport::solidImage(8, 6, QColor(100, 100, 100));
        Rig rig(source, 1);
        rig.preset.tonePreset.opacity = 100;
        rig.preset.tonePreset.mode = 1;
        rig.render();
        QCOMPARE(rig.destination, source);

        // A full render scales the full-size texture to the destination.
        rig.images[DocumentImage::ToneTexture] =
            TestSupport::solidImage(3, 3, QColor(200, 0, 0));
        rig.preset.tonePreset.blend = QPainter::CompositionMode_SourceOver;
        rig.render();
        // The bottom right pixel of the 8 x 6 picture lies outside an unscaled 3 x 3 texture, so
        // red here proves the scaling.
        QCOMPARE(rig.destination.pixelColor(7, 5), QColor(200, 0, 0));
    }

    void textureToningOffInCropAndGeometry_data()
    {
        QTest::addColumn<int>("stateMode");
        QTest::addColumn<int>("engineMode");
        QTest::addColumn<bool>("textured");
        QTest::newRow("crop") << 1 << 0 << false;
        QTest::newRow("geometry") << 2 << 0 << false;
        // The render follows the mode of the edit state it was handed, never the window's.
        QTest::newRow("colour correction, window in crop") << 0 << 1 << true;
    }
    void textureToningOffInCropAndGeometry()
    {
        QFETCH(int, stateMode);
        QFETCH(int, engineMode);
        QFETCH(bool, textured);
        // The engine is one shared instance and its mode outlives this row, so the old value is
        // kept for the last line.
        const int previous = Engine::instance()->mode();
        Engine::instance()->setMode(engineMode);
        const QImage source = TestSupport::solidImage(8, 6, QColor(100, 100, 100));
        Rig rig(source, 1);
        rig.images[DocumentImage::ToneTexture] = TestSupport::solidImage(3, 3, QColor(200, 0, 0));
        rig.preset.mode = stateMode;
        rig.preset.tonePreset.opacity = 100;
        rig.preset.tonePreset.blend = QPainter::CompositionMode_SourceOver;
        rig.preset.tonePreset.mode = 1;
        rig.render();
        if (textured)
            QCOMPARE(rig.destination.pixelColor(7, 5), QColor(200, 0, 0));
        else
            QCOMPARE(rig.destination, source);
        // Colour toning is drawn in every mode.
        rig.preset.tonePreset.mode = 0;
        rig.preset.tonePreset.color = rgb8{10, 200, 30};
        rig.render();
        QCOMPARE(rig.destination.pixelColor(3, 3), QColor(10, 200, 30));
        Engine::instance()->setMode(previous);
    }

    void blur_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("blend");
        QTest::addColumn<bool>("changes");
        // Either factor at 0 has to leave the image byte for byte as it was; a negative value
        // still blurs.
        QTest::newRow("value 0") << 0 << 100 << false;
        QTest::newRow("value 0, half blend") << 0 << 50 << false;
        QTest::newRow("blend 0") << 60 << 0 << false;
        QTest::newRow("full blend") << 60 << 100 << true;
        QTest::newRow("negative value") << -60 << 100 << true;
        QTest::newRow("half blend") << 60 << 50 << true;
    }
    void blur()
    {
        QFETCH(int, value);
        QFETCH(int, blend);
        QFETCH(bool, changes);
        QImage image = TestSupport::gradientImage(400, 300);
        // Shares the pixels until applyBlurTo writes to the image, which detaches it and leaves
        // the old content here.
        const QImage before = image;
        CpuRendererThread::applyBlurTo(image, value, blend, 1.0f, 700);
        QCOMPARE(image.format(), before.format());
        QCOMPARE(image != before, changes);
        if (blend == 50 && changes) {
            QImage full = before;
            CpuRendererThread::applyBlurTo(full, value, 100, 1.0f, 700);
            // Half-way between the photo and its blurred copy.
            const int x = 5, y = 7;
            // A blurred red of 81 over an original 40 gives int(60.5) = 60, and 59 to 61 pass,
            // which allows for different rounding in the blend.
            const int expected = int(full.pixelColor(x, y).red() * 0.5f +
                                     before.pixelColor(x, y).red() * 0.5f);
            QVERIFY(qAbs(image.pixelColor(x, y).red() - expected) <= 1);
        }
    }

    void stagesAndScale()
    {
        CpuRendererThread thread;
        for (int i = 0; i < CpuRendererThread::StageCount; ++i)
            QVERIFY(thread.stage(CpuRendererThread::Stage(i)));
        // Alternating flags, so that an argument stored one place off would turn a check below
        // around.
        thread.setStages(false, true, false, true, false, true, false, true, false, true, false);
        QVERIFY(!thread.stage(CpuRendererThread::Reserved1));
        QVERIFY(thread.stage(CpuRendererThread::Reserved2));
        QVERIFY(!thread.stage(CpuRendererThread::Blur));
        QVERIFY(thread.stage(CpuRendererThread::ColourStage));
        thread.setParameters(nullptr, nullptr, QTransform::fromScale(0.25, 0.5), nullptr, 10, 10,
                             false, QRectF());
        // The two axes are scaled differently on purpose: the view scale is the horizontal factor.
        QCOMPARE(thread.currentViewScale(), 0.25f);
        thread.start();
        thread.wait(); // nothing configured: nothing happens
    }
};

TESSARO_TEST_MAIN(TestCpuRendererThread)
#include "tst_cpurendererthread.moc"
