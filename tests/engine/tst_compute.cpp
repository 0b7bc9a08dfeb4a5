/*
 * Drives the shared engine through its compute, precompute, histogram, reset and region-drawing
 * calls, and reads the outcome from the views and the histogram panel attached to it. The typical
 * path is to open a document on a small solid photo, set the engine's flags, call the engine, then
 * compare. A CPU render shows up as a higher render count, a GPU render as a raised recompute
 * flag, and a panel read as a counted signal. Because the engine and the views live through the
 * whole run, state is reset before each test. Afterwards renders are drained before documents are
 * closed.
 */
#include "testsupport.h"
#include "toolrig.h"

#include <QPainterPath>
#include <QSignalSpy>

#include "shell/enginelinks.h"
#include "app/appconfig.h"
#include "cpuviewrig.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "enginefixture.h"
#include "app/globals.h"
#include "gpu/glwidget.h"
#include "gui/drawwidget.h"
#include "panels/histogramwidget.h"
#include "tools/graduated.h"
#include "tools/spotremoval.h"

namespace {

// A GPU view that started up, so the engine takes the GPU path with it.
class WorkingGlView : public GLWidget {
public:
    // Setting the flag by hand is enough for the engine to pick the GPU path, so no OpenGL context
    // has to start. The tests then look at what was requested of the view, not at drawn pixels.
    WorkingGlView() { initialized = true; }
};

// Records which documents it was asked to take the panel values for.
class RecordingFilter : public Graduated {
public:
    QVector<Document *> taken;
    // The base implementation is not called, so the document stays untouched. Repeated calls
    // append repeated entries, which lets a test compare the exact number of calls as well as the
    // document.
    void takeParameters(Document *document) override { taken.append(document); }
};

// Fractional coordinates are kept as given, which the region tests need in order to exercise the
// engine's rounding to whole pixels.
QPainterPath rectPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

// In the region tests a level of 255 lets the drawn pixels through and 0 blocks them.
QImage grey(int width, int height, int level)
{
    QImage mask(width, height, QImage::Format_Grayscale8);
    mask.fill(level);
    return mask;
}

QColor colorAt(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// A current document on `photo`, prepared as opening leaves it.
Document *openPhoto(const QImage &photo)
{
    // The three assignments share one pixel buffer, so source, origin and working image have the
    // same cacheKey until one of them is replaced or written to. Tests use this to tell a kept
    // image from a rebuilt one.
    Document *doc = EngineFixture::openDocument();
    doc->images[DocumentImage::Source] = photo;
    doc->preset.originImg = photo;
    doc->preset.mainImg = photo;
    return doc;
}

// The values pass through int test columns, which is why addRegion takes an int. NoRegion has no
// case there and leaves the preset unchanged.
enum RegionKind { NoRegion, Spot, Adjustment, GraduatedRegion, Radial, Healing, RedEye, PatchRegion,
                  DefaultFace, RetouchedFace, ReshapedFace };

// Apart from the faces, a default-constructed entry is all that is added, because its mere
// presence in the list should count as an edit. A face counts only once one of its values differs
// from the default, so there are three face kinds.
void addRegion(Preset &preset, int kind)
{
    switch (kind) {
    case Spot: preset.spotRemovalPreset.append(RegionPreset()); break;
    case Adjustment: preset.spotAdjustmentPreset.append(RegionPreset()); break;
    case GraduatedRegion: preset.graduatedPreset.append(RegionPreset()); break;
    case Radial: preset.radialPreset.append(RegionPreset()); break;
    case Healing: preset.healingBrushPreset.append(RegionPreset()); break;
    case RedEye: preset.redEyesPreset.regions.append(RedEyesRegion()); break;
    case PatchRegion: preset.patchPreset.append(RegionPreset()); break;
    case DefaultFace: preset.glamourPresets.append(GlamourPreset()); break;
    case RetouchedFace: {
        GlamourPreset face;
        face.skinSmooth = 40;
        preset.glamourPresets.append(face);
        break;
    }
    // The value is negative on purpose of the case: a check that only looked for values above zero
    // would miss this face.
    case ReshapedFace: {
        GlamourPreset face;
        face.plasticNoseWidth = -20;
        preset.glamourPresets.append(face);
        break;
    }
    default: break;
    }
}

} // namespace

class TestCompute : public QObject {
    Q_OBJECT

    CpuViewRig *m_rig = nullptr;
    // Points into m_rig, so it is valid only as long as the rig and must not be deleted on its
    // own.
    CpuRenderer *m_cpu = nullptr;
    CpuBeforeView *m_cpuBefore = nullptr;
    WorkingGlView *m_gl = nullptr;
    WorkingGlView *m_glBefore = nullptr;
    HistogramWidget *m_histogram = nullptr;

    Engine *engine() { return Engine::instance(); }

    // The preference and the registered views change together, because the preference alone does
    // not select the GPU path: without a registered view the engine renders on the CPU.
    void useGpu(bool on)
    {
        AppConfig::instance().useGpu = on;
        setEngineView(&EditViews::gpu, on ? m_gl : nullptr);
        setEngineView(&EditViews::gpuBefore, on ? m_glBefore : nullptr);
    }

    // How often the panels were asked to write their controls (readPreset carries a reference,
    // which QSignalSpy cannot record).
    int m_reads = 0;

    // Lets every started render finish, so no render reads a document the test deletes.
    void settleRenderer()
    {
        // Delivering events can let further work start after a wait, so waiting and event
        // processing alternate until the renderer reports idle. The limit of 100 rounds keeps a
        // renderer that never settles from hanging the run, and the last wait covers anything
        // started by the final round of events.
        for (int i = 0; i < 100 && !m_cpu->isIdle(); ++i) {
            engine()->waitRenderer();
            QCoreApplication::processEvents();
        }
        engine()->waitRenderer();
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        m_rig = new CpuViewRig;
        m_rig->view->resize(200, 150);
        m_cpu = &m_rig->renderer;
        m_cpuBefore = new CpuBeforeView;
        m_gl = new WorkingGlView;
        m_glBefore = new WorkingGlView;
        m_glBefore->isOrigin = true;
        m_histogram = new HistogramWidget;
        // This view stays registered for the whole run, unlike the two GPU views, which useGpu
        // attaches and detaches.
        setEngineView(&EditViews::cpuBefore, m_cpuBefore);
        EngineLinks::histogram(engine(), m_histogram);
        connect(engine(), &Engine::readPreset, this, [this](Preset &) { ++m_reads; });
    }

    // Puts back everything a previous test may have left in the engine, the GL views and the
    // histogram. The values are chosen so that a change is visible: a fit factor of -1 means not
    // fitted, and a result size of (-1, -1) cannot be mistaken for a real one.
    void init()
    {
        useGpu(false);
        engine()->setMode(ToolMode::ColorCorrection);
        engine()->opening = engine()->splitView = engine()->geometryDirty = false;
        engine()->fitFactor = -1;
        m_gl->needRecompute = m_glBefore->needRecompute = false;
        m_gl->resultSize = QSize(-1, -1);
        m_gl->noToneTexture = true;
        m_histogram->sourceImage = QImage();
        m_histogram->preset = Preset();
        // Cleared last, so panel reads set off by the lines above do not count towards the test.
        m_reads = 0;
    }

    void cleanup()
    {
        // Must come before the documents are closed, since a render still in progress reads its
        // document.
        settleRenderer();
        EngineFixture::closeAllDocuments();
        engine()->setMode(ToolMode::ColorCorrection);
        // Tests register tools that live on their own stack, so no mode may keep a pointer to one
        // after the test.
        for (int mode = 0; mode < ToolMode::Count; ++mode)
            TestTools::router()->setCanvasTool(mode, nullptr);
        // The view keeps the address of an image inside the document, which has just been closed,
        // so that pointer has to be dropped.
        m_cpuBefore->setImage(nullptr, QPoint(), false);
    }

    void cleanupTestCase()
    {
        // The engine's pointers to the GL views and the before view are cleared first, so it holds
        // none of them when they are deleted.
        useGpu(false);
        setEngineView(&EditViews::cpuBefore, nullptr);
        delete m_rig;
        delete m_cpuBefore;
        delete m_gl;
        delete m_glBefore;
        delete m_histogram;
    }

    // --- compute and computeOnly ---

    void nothingWithoutDocument()
    {
        // No document is open here, as cleanup closes them all. Even precompute(true), which asks
        // for a panel read, must return without emitting readPreset.
        QSignalSpy started(engine(), &Engine::startCompute);
        engine()->compute();
        engine()->computeOnly();
        engine()->precompute(true);
        engine()->resetTools();
        QCOMPARE(m_reads, 0);
        QCOMPARE(started.count(), 0);
        QVERIFY(!engine()->hasRegionEdits());
    }

    void openingSuppressesCompute_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::newRow("cpu") << false;
        QTest::newRow("gpu") << true;
    }
    void openingSuppressesCompute()
    {
        QFETCH(bool, gpu);
        useGpu(gpu);
        openPhoto(TestSupport::solidImage(40, 30, Qt::darkCyan));
        engine()->opening = true;
        // The count keeps growing across tests, so only the difference from this starting value
        // says anything.
        const int renders = m_cpu->renderCount();
        QSignalSpy started(engine(), &Engine::startCompute);

        engine()->compute();
        engine()->computeOnly();

        QCOMPARE(m_reads, 0);
        QCOMPARE(started.count(), 0);
        QCOMPARE(m_cpu->renderCount(), renders);
        // Both the CPU count and the GPU flag are checked in each row, so a render on the wrong
        // path would be noticed too.
        QVERIFY(!m_gl->needRecompute);
    }

    void computeRendersOnActivePath_data()
    {
        QTest::addColumn<bool>("preference");
        QTest::addColumn<bool>("glRegistered");
        QTest::addColumn<bool>("expectGpu");
        QTest::newRow("preference off") << false << true << false;
        QTest::newRow("gpu") << true << true << true;
        // The preference is on but no OpenGL view started: the CPU renders.
        QTest::newRow("no working gl view") << true << false << false;
    }
    void computeRendersOnActivePath()
    {
        QFETCH(bool, preference);
        QFETCH(bool, glRegistered);
        QFETCH(bool, expectGpu);
        // useGpu is not used because it ties the preference to the registration, and this test
        // needs them to differ.
        AppConfig::instance().useGpu = preference;
        setEngineView(&EditViews::gpu, glRegistered ? m_gl : nullptr);
        Document *doc = openPhoto(TestSupport::solidImage(40, 30, Qt::darkCyan));
        // Brings the histogram level with the document first. The exposure of 25 found there later
        // can then only have come from the refresh that compute makes.
        engine()->updateHistogram();
        const int renders = m_cpu->renderCount();
        QSignalSpy started(engine(), &Engine::startCompute);
        // A panel writes its control into the edit state when asked.
        auto panel = connect(engine(), &Engine::readPreset,
                             [](Preset &preset) { preset.exposure.value = 25; });

        engine()->compute();
        // The lambda has no context object, so the connection lasts until it is cut. It is cut
        // before the first comparison because a failing QCOMPARE returns at once, and the lambda
        // would go on writing 25 into later tests' presets.
        disconnect(panel);

        QCOMPARE(m_reads, 1);
        QCOMPARE(started.count(), 1);
        QCOMPARE(doc->preset.exposure.value, 25);
        QCOMPARE(m_histogram->preset.exposure.value, 25);
        QCOMPARE(m_gl->needRecompute, expectGpu);
        // On the CPU path exactly one render is added. On the GPU path the count must not move,
        // since only the view's flag is raised.
        QCOMPARE(m_cpu->renderCount(), expectGpu ? renders : renders + 1);
        if (!expectGpu)
            QCOMPARE(m_cpu->renderPreset()->exposure.value, 25);
    }

    void regionToolsTakeOverPanelValues_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("spot removal") << int(ToolMode::SpotRemoval);
        QTest::newRow("healing brush") << int(ToolMode::HealingBrush);
        QTest::newRow("adjustment brush") << int(ToolMode::AdjustmentBrush);
        QTest::newRow("graduated") << int(ToolMode::GraduatedFilter);
        QTest::newRow("radial, by the graduated filter's hook") << int(ToolMode::RadialFilter);
    }
    // Two recording tools are registered, one for the current mode and one for another mode. Only
    // the first may be asked, and only once, for the open document.
    void regionToolsTakeOverPanelValues()
    {
        QFETCH(int, mode);
        Document *doc = openPhoto(TestSupport::solidImage(40, 30, Qt::darkCyan));
        RecordingFilter tool;
        RecordingFilter other;
        TestTools::router()->setCanvasTool(mode, &tool);
        // The second tool needs a mode other than the tested one, or it would replace the first.
        // It takes RadialFilter, except when that is the tested mode, where it takes
        // GraduatedFilter.
        TestTools::router()->setCanvasTool(mode == ToolMode::RadialFilter ? int(ToolMode::GraduatedFilter)
                                                               : int(ToolMode::RadialFilter),
                                &other);
        engine()->setMode(mode);

        engine()->compute();
        // Renders are drained and the tools unregistered before any comparison, because a failing
        // comparison leaves the function and destroys both tools.
        settleRenderer();
        TestTools::router()->setCanvasTool(ToolMode::GraduatedFilter, nullptr);
        TestTools::router()->setCanvasTool(ToolMode::RadialFilter, nullptr);
        TestTools::router()->setCanvasTool(mode, nullptr);

        // Comparing whole vectors fixes the number of calls as well as the document: a second call
        // would give two entries.
        QCOMPARE(tool.taken, QVector<Document *>{doc});
        QVERIFY(other.taken.isEmpty());
    }

    void otherModesTakeNothing()
    {
        openPhoto(TestSupport::solidImage(40, 30, Qt::darkCyan));
        RecordingFilter tool;
        TestTools::router()->setCanvasTool(ToolMode::RadialFilter, &tool);
        // The tool belongs to RadialFilter while the engine is in Curve, so compute has no reason
        // to ask it.
        engine()->setMode(ToolMode::Curve);
        engine()->compute();
        settleRenderer();
        TestTools::router()->setCanvasTool(ToolMode::RadialFilter, nullptr);
        QVERIFY(tool.taken.isEmpty());
    }

    void geometryRefresh_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<bool>("dirtyAfter");
        QTest::addColumn<bool>("refitted");
        QTest::newRow("cpu, dirty") << false << int(ToolMode::ColorCorrection) << true << false << true;
        QTest::newRow("cpu, clean") << false << int(ToolMode::ColorCorrection) << false << false << false;
        QTest::newRow("cpu, geometry mode") << false << int(ToolMode::Geometry) << false << false << true;
        // The GPU view corrects geometry itself and leaves the flag for the CPU path.
        QTest::newRow("gpu, dirty") << true << int(ToolMode::ColorCorrection) << true << true << false;
    }
    // The CPU path clears the dirty flag and refits the view. In Geometry mode it refits even when
    // the flag was already clear.
    void geometryRefresh()
    {
        QFETCH(bool, gpu);
        QFETCH(int, mode);
        QFETCH(bool, dirty);
        QFETCH(bool, dirtyAfter);
        QFETCH(bool, refitted);
        useGpu(gpu);
        openPhoto(TestSupport::solidImage(40, 30, Qt::darkCyan));
        engine()->setMode(mode);
        engine()->geometryDirty = dirty;

        engine()->compute();

        QCOMPARE(engine()->geometryDirty, dirtyAfter);
        // init leaves the factor at -1, so a positive value proves that a fit took place during
        // compute.
        QCOMPARE(engine()->fitFactor > 0, refitted);
    }

    void splitViewShowsBeforeBuffer()
    {
        Document *doc = openPhoto(TestSupport::solidImage(40, 30, Qt::darkCyan));
        doc->images[DocumentImage::BeforeView] = TestSupport::solidImage(20, 15, Qt::red);
        doc->beforeVisibleRect = QRectF(3.6, 4.4, 20, 15);
        engine()->splitView = true;

        engine()->computeOnly();

        // Addresses are compared, not pixels: the view shows the document's own buffer instead of
        // a copy, so the document has to outlive that use.
        QCOMPARE(m_cpuBefore->currentImage(), &doc->images[DocumentImage::BeforeView]);
    }

    void splitViewRecomputesGpuBeforeView()
    {
        useGpu(true);
        openPhoto(TestSupport::solidImage(40, 30, Qt::darkCyan));
        engine()->splitView = true;
        engine()->computeOnly();
        QVERIFY(m_gl->needRecompute);
        QVERIFY(m_glBefore->needRecompute);
        // Null is what cleanup leaves behind, so this shows that the GPU path did not hand the CPU
        // view an image.
        QCOMPARE(m_cpuBefore->currentImage(), nullptr);
    }

    // --- precompute ---

    void precomputeRebuildsWorkingImage_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<bool>("regions");
        QTest::newRow("cpu") << false << false;
        QTest::newRow("gpu") << true << false;
        QTest::newRow("cpu, region edits") << false << true;
        QTest::newRow("gpu, region edits") << true << true;
    }
    // Without region edits the working image is rebuilt from the source photo. With them it is
    // kept, since a rebuild would discard what it holds, but the histogram is refreshed in both
    // cases.
    void precomputeRebuildsWorkingImage()
    {
        QFETCH(bool, gpu);
        QFETCH(bool, regions);
        useGpu(gpu);
        // The photo starts as ARGB32 so that the conversion to RGB888 can be seen in the result.
        const QImage photo = TestSupport::solidImage(40, 30, QColor(200, 100, 60),
                                                     QImage::Format_ARGB32);
        Document *doc = openPhoto(photo);
        // A green working image differs from the photo in every pixel, so it is plain afterwards
        // whether it was replaced or kept.
        const QImage edited = TestSupport::solidImage(40, 30, Qt::green);
        doc->preset.mainImg = edited;
        if (regions)
            addRegion(doc->preset, Spot);

        engine()->precompute();

        if (regions) {
            // An equal cacheKey means the very same pixel data, which is stricter than equal
            // pixels.
            QCOMPARE(doc->preset.mainImg.cacheKey(), edited.cacheKey());
            // The photo would give a mean of 120 and the green image (0 + 255 + 0) / 3 = 85, so
            // 127 shows that neither was measured.
            QCOMPARE(doc->preset.contrast.mean, 127);
        } else {
            QCOMPARE(doc->preset.originImg.format(), QImage::Format_RGB888);
            QCOMPARE(doc->preset.mainImg, doc->preset.originImg);
            QCOMPARE(doc->preset.mainFileImg, doc->preset.originImg);
            QCOMPARE(colorAt(doc->preset.mainImg, 5, 5), QColor(200, 100, 60));
            // For a solid colour the mean is that of its three channels: (200 + 100 + 60) / 3 =
            // 120.
            QCOMPARE(doc->preset.contrast.mean, (200 + 100 + 60) / 3);
        }
        // The histogram is refreshed either way.
        const QImage expectedSource = gpu ? doc->preset.originImg : doc->preset.mainImg;
        // QImage equality also requires equal formats, so the expected image is converted to the
        // RGB888 the panel holds.
        QCOMPARE(m_histogram->sourceImage, expectedSource.convertToFormat(QImage::Format_RGB888));
        QCOMPARE(m_gl->resultSize, gpu ? doc->preset.mainImg.size() : QSize(-1, -1));
    }

    void precomputeWithoutPhotoKeepsWorkingImage()
    {
        // openDocument is used without openPhoto, so no source photo is set and there is nothing
        // to rebuild from. The working image must survive instead of being replaced by a null one.
        Document *doc = EngineFixture::openDocument();
        doc->preset.mainImg = TestSupport::solidImage(20, 10, Qt::green);
        const qint64 key = doc->preset.mainImg.cacheKey();
        engine()->precompute();
        QCOMPARE(doc->preset.mainImg.cacheKey(), key);
        QCOMPARE(m_histogram->sourceImage,
                 doc->preset.mainImg.convertToFormat(QImage::Format_RGB888));
        QCOMPARE(doc->preset.mainImg.cacheKey(), key);
    }

    void precomputeReadsPanelsOnlyWhenAsked()
    {
        openPhoto(TestSupport::solidImage(40, 30, Qt::darkCyan));
        // The argument defaults to not reading the panels. The counter adds up over both calls, so
        // it goes from 0 to 1.
        engine()->precompute();
        QCOMPARE(m_reads, 0);
        engine()->precompute(true);
        QCOMPARE(m_reads, 1);
    }

    // An upload needs both conditions, tone mode 1 and an opacity above zero, and each of the
    // other two rows breaks one of them.
    void precomputeUploadsToneTexture_data()
    {
        QTest::addColumn<int>("opacity");
        QTest::addColumn<int>("toneMode");
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("texture toning") << 50 << 1 << true;
        QTest::newRow("colour toning") << 50 << 0 << false;
        QTest::newRow("texture at zero opacity") << 0 << 1 << false;
    }
    void precomputeUploadsToneTexture()
    {
        QFETCH(int, opacity);
        QFETCH(int, toneMode);
        QFETCH(bool, uploaded);
        useGpu(true);
        Document *doc = openPhoto(TestSupport::solidImage(40, 30, Qt::darkCyan));
        // Texture toning reloads the texture its edit state names.
        QTemporaryDir dir;
        // The file has to exist while precompute runs. The temporary directory is removed when dir
        // goes out of scope at the end of the test.
        const QString texture = dir.filePath(QStringLiteral("texture.png"));
        QVERIFY(TestSupport::solidImage(8, 8, Qt::yellow).save(texture));
        doc->preset.tonePreset.imgName = texture;
        doc->preset.tonePreset.opacity = opacity;
        doc->preset.tonePreset.mode = toneMode;

        engine()->precompute();

        QCOMPARE(!m_gl->noToneTexture, uploaded);
        // The file is 8 by 8 pixels, but the stored texture has the photo's 40 by 30, so it is
        // brought to the photo's size on loading.
        if (uploaded)
            QCOMPARE(doc->images[DocumentImage::ToneTexture].size(), QSize(40, 30));
    }

    // --- updateHistogram ---

    void histogramSource_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<bool>("cropValid");
        QTest::addColumn<bool>("croppedNull");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cpu") << false << true << false << "main";
        QTest::newRow("gpu, cropped") << true << true << false << "cropped";
        QTest::newRow("gpu, crop valid, cropped null") << true << true << true << "origin";
        QTest::newRow("gpu, no crop") << true << false << false << "origin";
    }
    // Each candidate image has its own size and colour, so a wrong choice cannot pass: origin is
    // 40x30, main 20x20, cropped 10x10 and the tone texture 4x4. The CPU row also has a valid crop
    // and a cropped image, yet must use main.
    void histogramSource()
    {
        QFETCH(bool, gpu);
        QFETCH(bool, cropValid);
        QFETCH(bool, croppedNull);
        QFETCH(QString, expected);
        useGpu(gpu);
        Document *doc = openPhoto(TestSupport::solidImage(40, 30, Qt::darkCyan));
        doc->preset.mainImg = TestSupport::solidImage(20, 20, Qt::green);
        if (!croppedNull)
            doc->preset.croppedFileImg = TestSupport::solidImage(10, 10, Qt::red);
        if (cropValid)
            doc->preset.cropPreset.rect = QRectF(2, 2, 10, 10);
        doc->images[DocumentImage::ToneTexture] = TestSupport::solidImage(4, 4, Qt::yellow);
        // Equal to the document's state: only a forced request is taken.
        m_histogram->sourceImage = doc->preset.originImg;
        m_histogram->preset = doc->preset;
        // Both presets get the same exposure, so the panel sees no difference that would make it
        // refresh by itself.
        m_histogram->preset.exposure.value = 99;
        doc->preset.exposure.value = 99;

        engine()->updateHistogram();

        const QImage source = expected == "main"      ? doc->preset.mainImg
                              : expected == "cropped" ? doc->preset.croppedFileImg
                                                      : doc->preset.originImg;
        // Small photos are not reduced: the panel holds the same pixels.
        QCOMPARE(m_histogram->sourceImage, source.convertToFormat(QImage::Format_RGB888));
        QCOMPARE(m_histogram->images[5].size(), source.size());
        QCOMPARE(m_histogram->preset.exposure.value, 99);
    }

    // Compares a field the histogram ignores with one it looks at. The panel's mode stays 5
    // although the document has 0, because a skipped refresh copies nothing. Changing the exposure
    // to 30 then makes the same kind of request take effect.
    void computeAsksHistogramUnforced()
    {
        Document *doc = openPhoto(TestSupport::solidImage(40, 30, Qt::darkCyan));
        engine()->updateHistogram();
        // A value the histogram's comparison ignores: an unforced request changes nothing.
        m_histogram->preset.mode = 5;
        doc->preset.mode = 0;
        engine()->compute();
        QCOMPARE(m_histogram->preset.mode, 5);
        doc->preset.exposure.value = 30;
        engine()->compute();
        QCOMPARE(m_histogram->preset.exposure.value, 30);
    }

    // --- resetTools ---

    void resetTools_data()
    {
        // The expected factor depends on the mode and on whether the view was fitted: Crop ends at
        // 0.95, the other fitted rows at 0.99, and a view at -1 stays unfitted.
        QTest::addColumn<int>("mode");
        QTest::addColumn<float>("fitBefore");
        QTest::addColumn<bool>("recomputes");
        QTest::addColumn<float>("fitAfter");
        // The crop tool's own reset fits the view with its factor (one recompute).
        QTest::newRow("crop") << int(ToolMode::Crop) << 0.5f << true << 0.95f;
        QTest::newRow("colour correction, fitted") << int(ToolMode::ColorCorrection) << 0.5f << true
                                                   << 0.99f;
        QTest::newRow("colour correction, not fitted")
            << int(ToolMode::ColorCorrection) << -1.0f << true << -1.0f;
        QTest::newRow("spot removal") << int(ToolMode::SpotRemoval) << 0.5f << true << 0.99f;
    }
    void resetTools()
    {
        QFETCH(int, mode);
        QFETCH(float, fitBefore);
        QFETCH(bool, recomputes);
        QFETCH(float, fitAfter);
        const QImage photo = TestSupport::solidImage(40, 30, QColor(10, 20, 30));
        Document *doc = openPhoto(photo);
        // Origin and working image are replaced by a smaller red one, so the reset has to fetch
        // the photo back from the source image. Size, pixels and cacheKey would each reveal a
        // leftover.
        doc->preset.originImg = TestSupport::solidImage(30, 20, Qt::red);
        doc->preset.mainImg = doc->preset.originImg;
        doc->preset.cropPreset.rect = QRectF(5, 5, 10, 10);
        doc->preset.clipartPresets.append(ClipartPreset());
        engine()->setMode(mode);
        engine()->regionsBaked = engine()->transformBaked = true;
        engine()->fitFactor = fitBefore;
        const int renders = m_cpu->renderCount();

        engine()->resetTools();

        QVERIFY(!engine()->regionsBaked);
        QVERIFY(!engine()->transformBaked);
        // The crop returns to the full photo, 40 by 30 from the top-left corner, and not to an
        // empty rectangle.
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(0, 0, 40, 30));
        QVERIFY(doc->preset.clipartPresets.isEmpty());
        // The origin shares the source's pixel data again; a copy with equal pixels would have
        // another key.
        QCOMPARE(doc->preset.originImg.cacheKey(), photo.cacheKey());
        // The re-crop of the recompute cuts the whole photo: a new image of the same pixels.
        QCOMPARE(doc->preset.croppedFileImg, photo);
        QCOMPARE(m_reads > 0, recomputes);
        QCOMPARE(m_cpu->renderCount() > renders, recomputes);
        QCOMPARE(engine()->fitFactor, fitAfter);
        if (recomputes)
            QCOMPARE(doc->preset.mainImg.size(), QSize(40, 30));
    }

    // --- hasRegionEdits ---

    void hasRegionEdits_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("expected");
        QTest::newRow("nothing") << int(NoRegion) << false;
        QTest::newRow("spot removal") << int(Spot) << true;
        QTest::newRow("adjustment brush") << int(Adjustment) << true;
        QTest::newRow("graduated") << int(GraduatedRegion) << true;
        QTest::newRow("radial") << int(Radial) << true;
        QTest::newRow("healing brush") << int(Healing) << true;
        QTest::newRow("red eye") << int(RedEye) << true;
        QTest::newRow("patch") << int(PatchRegion) << true;
        QTest::newRow("untouched face") << int(DefaultFace) << false;
        QTest::newRow("retouched face") << int(RetouchedFace) << true;
        QTest::newRow("reshaped face") << int(ReshapedFace) << true;
    }
    void hasRegionEdits()
    {
        QFETCH(int, kind);
        QFETCH(bool, expected);
        Document *doc = openPhoto(TestSupport::solidImage(10, 10, Qt::gray));
        addRegion(doc->preset, kind);
        // The rows add one kind at a time, so each list must be enough by itself to give true.
        QCOMPARE(engine()->hasRegionEdits(), expected);
    }

    // --- applyPatch ---

    void healingBrushDrawsThroughMask()
    {
        Document *doc = openPhoto(TestSupport::solidImage(60, 60, Qt::black));
        RegionPreset region;
        // The corner is rounded to the nearest pixel: 20.4 becomes 20 and 30.6 becomes 31. The
        // heal therefore covers x 20 to 29 and y 31 to 40.
        region.bound = rectPath(QRectF(20.4, 30.6, 10, 10));
        region.heal = TestSupport::solidImage(10, 10, Qt::green);
        region.mask = grey(10, 10, 0);
        // Opens columns 0 to 4 of the mask, which land on x 20 to 24. Columns 5 to 9 stay at 0, so
        // x 25 to 29 keep the photo's black.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 5; ++x)
                region.mask.scanLine(y)[x] = 255;
        doc->preset.healingBrushPreset.append(region);
        // This entry keeps the mask and lacks only the heal image, so the missing heal alone must
        // cause it to be skipped.
        RegionPreset noHeal = region;
        noHeal.heal = QImage();
        noHeal.bound = rectPath(QRectF(0, 0, 10, 10));
        doc->preset.healingBrushPreset.append(noHeal);
        // Shares its pixels with the working image until applyPatch writes to it. QImage then
        // detaches, which is why the document's image can stay black.
        QImage image = doc->preset.mainImg;

        engine()->applyPatch(image, doc->preset);

        // Top-left at (20, 31); the left half of the mask lets the heal through.
        QCOMPARE(colorAt(image, 20, 31), QColor(Qt::green));
        QCOMPARE(colorAt(image, 24, 40), QColor(Qt::green));
        QCOMPARE(colorAt(image, 19, 31), QColor(Qt::black));
        QCOMPARE(colorAt(image, 20, 30), QColor(Qt::black));
        QCOMPARE(colorAt(image, 26, 35), QColor(Qt::black));
        QCOMPARE(colorAt(image, 2, 2), QColor(Qt::black));
        // The document's own image is not touched.
        QCOMPARE(colorAt(doc->preset.mainImg, 20, 31), QColor(Qt::black));
    }

    void patchesThenSpots()
    {
        Document *doc = openPhoto(TestSupport::solidImage(60, 60, Qt::black));
        RegionPreset patch;
        // The left edge of 9.5 rounds up to 10, so the patch covers x 10 to 19. The black pixel
        // expected at x = 9 rules out rounding down.
        patch.bound = rectPath(QRectF(9.5, 10, 10, 10));
        patch.heal = TestSupport::solidImage(10, 10, Qt::blue);
        doc->preset.patchPreset.append(patch);
        // The spot copies from where the patch was drawn, so it must see the patch.
        RegionPreset spot;
        // The spot moves its source by 30 pixels both ways, so (10, 10) arrives at (40, 40) and
        // (19, 19) at (49, 49). Drawn before the patch, it would copy black.
        spot.boundCopy = rectPath(QRectF(10, 10, 10, 10));
        spot.bound = rectPath(QRectF(40, 40, 10, 10));
        spot.mask = grey(10, 10, 255);
        doc->preset.spotRemovalPreset.append(spot);
        QImage image = doc->preset.mainImg;

        engine()->applyPatch(image, doc->preset);

        QCOMPARE(colorAt(image, 10, 10), QColor(Qt::blue));
        QCOMPARE(colorAt(image, 19, 19), QColor(Qt::blue));
        QCOMPARE(colorAt(image, 9, 10), QColor(Qt::black));
        QCOMPARE(colorAt(image, 40, 40), QColor(Qt::blue));
        QCOMPARE(colorAt(image, 49, 49), QColor(Qt::blue));
        QCOMPARE(colorAt(image, 50, 50), QColor(Qt::black));
    }

    void spotSourceBeyondImageCopiesInsidePart()
    {
        QImage photo = TestSupport::solidImage(60, 60, Qt::red);
        Document *doc = openPhoto(photo);
        RegionPreset spot;
        // The source runs from -5 to 4 on both axes and only 0 to 4 lies inside the image. With
        // the target at 30, source pixel 0 lands on 35, so x and y from 35 to 39 are written.
        spot.boundCopy = rectPath(QRectF(-5, -5, 10, 10));
        spot.bound = rectPath(QRectF(30, 30, 10, 10));
        spot.mask = grey(10, 10, 255);
        doc->preset.spotRemovalPreset.append(spot);
        QImage image = TestSupport::solidImage(60, 60, Qt::white);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                image.setPixelColor(x, y, Qt::red);

        engine()->applyPatch(image, doc->preset);

        // Only the source's inside quarter (lower right) lands on the target.
        QCOMPARE(colorAt(image, 35, 35), QColor(Qt::red));
        QCOMPARE(colorAt(image, 39, 39), QColor(Qt::red));
        QCOMPARE(colorAt(image, 30, 30), QColor(Qt::white));
        // This pixel would come from source x = 34 - 35 = -1, outside the image, so it keeps its
        // white even though its row is inside.
        QCOMPARE(colorAt(image, 34, 39), QColor(Qt::white));
        QCOMPARE(colorAt(image, 39, 34), QColor(Qt::white));
    }

    void finishedPatchDragIsCommitted_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("committed");
        QTest::newRow("patch mode") << int(ToolMode::Patch) << true;
        QTest::newRow("other mode") << int(ToolMode::Retouch) << false;
    }
    // In Patch mode applyPatch turns a pending currentRegion into a patchPreset entry and empties
    // the region, so a later call does not commit it again. In another mode the region stays
    // pending and no entry is added.
    void finishedPatchDragIsCommitted()
    {
        QFETCH(int, mode);
        QFETCH(bool, committed);
        QImage photo = TestSupport::solidImage(60, 60, Qt::black);
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 20; ++x)
                photo.setPixelColor(x, y, Qt::cyan);
        Document *doc = openPhoto(photo);
        engine()->setMode(mode);
        // This is a reference into the preset, so the commit empties it as well. The checks below
        // read the new entry instead.
        RegionPreset &work = doc->preset.currentRegion;
        work.bound = rectPath(QRectF(9.5, 10.4, 10, 10));
        work.boundCopy = rectPath(QRectF(30, 30, 10, 10));
        work.feather = 70;
        QImage image = photo;

        engine()->applyPatch(image, doc->preset);

        QCOMPARE(doc->preset.patchPreset.size(), committed ? 1 : 0);
        QCOMPARE(doc->preset.currentRegion.bound.isEmpty(), committed);
        // Without a commit the list is empty, and first() must not be called on an empty list.
        if (!committed)
            return;
        const RegionPreset &entry = doc->preset.patchPreset.first();
        QCOMPARE(entry.feather, 70);
        // The entry keeps the fractional outline; only the heal image is cut on whole pixels.
        QCOMPARE(entry.bound.boundingRect(), QRectF(9.5, 10.4, 10, 10));
        // The nearest whole rectangle (halves up) to the outline's bounds.
        QCOMPARE(entry.heal.size(), QSize(10, 10));
        // The rounded rectangle starts at (10, 10), so heal pixel (0, 0) corresponds to image
        // pixel (10, 10) and (9, 9) to (19, 19). Comparing with the image shows that the entry
        // holds what was drawn there.
        QCOMPARE(colorAt(entry.heal, 0, 0), colorAt(image, 10, 10));
        QCOMPARE(colorAt(entry.heal, 9, 9), colorAt(image, 19, 19));
    }

    // Calls the CPU renderer directly, so this covers the region drawing inside a render and not
    // just applyPatch alone.
    void fullRenderAppliesRegions()
    {
        const QImage photo = TestSupport::solidImage(64, 48, QColor(90, 90, 90));
        Document *doc = openPhoto(photo);
        RegionPreset patch;
        patch.bound = rectPath(QRectF(8, 8, 16, 16));
        patch.heal = TestSupport::solidImage(16, 16, QColor(240, 240, 240));
        doc->preset.patchPreset.append(patch);

        m_cpu->setParamAndRender(doc, true);
        // The result may be read only once the render has finished.
        settleRenderer();

        const QImage *result = m_cpu->resultImage();
        QVERIFY(result);
        QCOMPARE(result->size(), photo.size());
        const QColor patched = colorAt(*result, 15, 15);
        const QColor plain = colorAt(*result, 40, 30);
        // The patch is 240 - 90 = 150 levels brighter than the photo. Asking for more than 100
        // leaves room for small changes made by the rest of the render while still proving that
        // the patch was drawn.
        QVERIFY2(patched.red() > plain.red() + 100,
                 qPrintable(QStringLiteral("%1 vs %2").arg(patched.red()).arg(plain.red())));
        // The document's working image keeps its pixels.
        QCOMPARE(colorAt(doc->preset.mainImg, 15, 15), QColor(90, 90, 90));
        // Comes after the last use of the result pointer, which must not be read once the image
        // has been released.
        m_cpu->releaseResultImage();
    }
};

TESSARO_TEST_MAIN(TestCompute)
#include "tst_compute.moc"
