// The end of a healing stroke and RESTORE's result through the real window on photos the view
// shows reduced: the heal takes the scratch away, and the view, which reuses the halved copies it
// had (redoing only the stroke's part) or those the restoring worker made, shows what a view
// drawn from scratch shows, also after an undo. The patch's release and the automatic corrections
// give the result they always gave while the window answers meanwhile; so do the pictures with
// patches over the photo that leaving the patch tool, undo and redo make.

#include "testsupport.h"
#include "mainwindowfixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardPaths>

#include <functional>
#include <iterator>
#include <memory>

#include "algorithms/autocorrection.h"
#include "algorithms/patchtool/patchtool.h"
#include "algorithms/restorelib.h"
#include "app/busywait.h"
#include "app/globals.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/patchwidget.h"
#include "panels/retouchwidget.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gpu/cpuview.h"
#include "shell/mainwindow.h"

namespace {

// Called from the work: true once the GUI thread has handled an event posted from there, which
// it does only when it is not the one doing the work.
bool windowAnswersMeanwhile()
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return false;
    auto handled = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handled] { handled->release(); }, Qt::QueuedConnection);
    return handled->tryAcquire(1, 120000);
}

// An event posted before an action and posted again at each turn of the event loop until the
// state the action sets is in place (`ready`) while a wait for a worker turns the loop.
struct AsideProbe {
    std::function<bool()> ready;
    bool seen = false;
    bool over = false;
};

void postProbe(const std::shared_ptr<AsideProbe> &probe)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [probe] {
            if (probe->over || probe->seen)
                return;
            if (BusyWait::active() && probe->ready())
                probe->seen = true;
            else
                postProbe(probe);
        },
        Qt::QueuedConnection);
}

// Runs `action`; true when the window answered while the work after `ready` ran aside.
bool answersAside(const std::function<void()> &action, const std::function<bool()> &ready)
{
    auto probe = std::make_shared<AsideProbe>();
    probe->ready = ready;
    postProbe(probe);
    action();
    probe->over = true;
    return probe->seen;
}

// Whether the window answered while the light steps ran, from the first step on.
int stepsRun = 0;
bool answered = false;
AutoCorrection::LightStep realSteps[AutoCorrection::LightStepCount];

template <int Code>
void watchedStep(QImage &image, Preset *target)
{
    if (stepsRun++ == 0)
        answered = windowAnswersMeanwhile();
    realSteps[Code](image, target);
}

} // namespace

class TestHeldWork : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    // Odd sizes, so the halves have an unpaired last column and row.
    static constexpr int Width = 2401;
    static constexpr int Height = 1501;
    static constexpr int ScratchY = 750;

    // A gradient with a checker of grey squares and a dark scratch across it.
    Document *openScratched()
    {
        const QString path = folder.filePath(QStringLiteral("scratched.png"));
        if (!QFile::exists(path)) {
            QImage image = TestSupport::gradientImage(Width, Height);
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                    if ((x / 8 + y / 8) % 2)
                        image.setPixel(x, y, qRgb(90, 90, 90));
            for (int y = ScratchY - 1; y <= ScratchY + 1; ++y)
                for (int x = 300; x < 2100; ++x)
                    image.setPixel(x, y, qRgb(10, 10, 10));
            if (!image.save(path))
                return nullptr;
        }
        Engine *engine = Engine::instance();
        window->openImageAction(path);
        if (!engine->currentDocument())
            return nullptr;
        QCoreApplication::processEvents();
        engine->fitInView();
        engine->waitRenderer();
        return engine->currentDocument();
    }

    // The main view (the before view derives from the same class).
    QWidget *view() const
    {
        for (CpuView *candidate : window->findChildren<CpuView *>())
            if (qstrcmp(candidate->metaObject()->className(), "CpuView") == 0)
                return candidate;
        return nullptr;
    }

    // The view's picture as drawn now.
    static QImage shown(Document *doc)
    {
        Engine::instance()->waitRenderer();
        return doc->images[DocumentImage::MainView].copy();
    }

    // The view's picture drawn from scratch: the photo as a new image has no halved copies yet.
    static QImage shownFromScratch(Document *doc)
    {
        doc->preset.mainImg = doc->preset.mainImg.copy();
        Engine::instance()->moved();
        return shown(doc);
    }

private slots:
    void initTestCase()
    {
        qputenv("OPENCV_LOG_LEVEL", "SILENT");
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        setPluginsFolder(QStringLiteral(TEST_BIN_DIR "/plugins"));
        QVERIFY(folder.isValid());
    }

    void cleanupTestCase()
    {
        setPluginsFolder(QString());
        QDir::setCurrent(savedCurrent);
    }

    void init() { QVERIFY(MainWindowStage::show(window, QSize(1200, 800), true)); }
    void cleanup() { MainWindowStage::tearDown(window); }

    void healingStrokeRemovesScratchAndViewMatchesRedraw_data()
    {
        QTest::addColumn<float>("brush");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // A short stroke is healed in one piece, a long one with a large brush in tiles.
        QTest::newRow("short stroke") << 8.0f << 900 << 1200;
        QTest::newRow("long stroke, large brush") << 40.0f << 400 << 2000;
    }

    void healingStrokeRemovesScratchAndViewMatchesRedraw()
    {
        QFETCH(float, brush);
        QFETCH(int, from);
        QFETCH(int, to);
        Document *doc = openScratched();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        QVERIFY2(doc->viewScale < 0.5f, "the view must show a reduced copy");
        const QImage photoShown = shown(doc);

        auto *retouch = window->findChild<RetouchWidget *>();
        QVERIFY(retouch && view());
        emit retouch->healingBrushButtonClicked();
        QCOMPARE(engine->mode(), int(ToolMode::HealingBrush));
        doc->preset.currentRegion.brushPreset.size = brush;
        const int steps = doc->history.size();
        const QPoint start = doc->mainTransform.map(QPointF(from, ScratchY)).toPoint();
        const QPoint end = doc->mainTransform.map(QPointF(to, ScratchY)).toPoint();
        QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, start);
        for (int i = 1; i <= 12; ++i) {
            const QPoint at = start + (end - start) * i / 12;
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view()->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view(), &move);
        }
        // The heal runs to its end inside the release.
        QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, end);
        QCOMPARE(doc->history.size(), steps + 1);
        QCOMPARE(doc->preset.healingBrushPreset.size(), 1);
        QVERIFY(!doc->preset.healingBrushPreset.first().heal.isNull());

        // The scratch is gone from the picture with the heal drawn over it.
        QImage healed = doc->preset.mainImg.copy();
        engine->applyPatch(healed, doc->preset);
        int darkest = 255;
        for (int x = from + 10; x <= to - 10; ++x)
            darkest = qMin(darkest, qGray(healed.pixel(x, ScratchY)));
        QVERIFY2(darkest > 40, qPrintable(QString::number(darkest)));

        const QImage healedShown = shown(doc);
        QVERIFY(healedShown != photoShown);
        // Back to the photo alone, and forth to the heal.
        engine->undo();
        QCOMPARE(doc->preset.healingBrushPreset.size(), 0);
        QCOMPARE(shown(doc), photoShown);
        QCOMPARE(shownFromScratch(doc), photoShown);
        engine->redo();
        QCOMPARE(doc->preset.healingBrushPreset.size(), 1);
        QCOMPARE(shownFromScratch(doc), healedShown);
    }

    // In the patch tool: `outline` drawn with the button held, then picked up at `from` and
    // dragged to `to`, the button still held there.
    void dragPatch(Document *doc, const QVector<QPointF> &outline, QPointF from, QPointF to)
    {
        const auto at = [doc](QPointF p) { return doc->mainTransform.map(p).toPoint(); };
        const auto moveTo = [this](QPoint p) {
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view()->mapToGlobal(p)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view(), &move);
        };
        QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, at(outline.first()));
        for (const QPointF &p : outline)
            moveTo(at(p));
        QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, at(outline.first()));
        QVERIFY(!doc->preset.currentRegion.path.isEmpty());
        QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, at(from));
        moveTo(at((from + to) / 2));
        moveTo(at(to));
    }

    void dropPatch(Document *doc, const QVector<QPointF> &outline, QPointF from, QPointF to)
    {
        dragPatch(doc, outline, from, to);
        QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, doc->mainTransform.map(to).toPoint());
    }

    // A selection dragged and let go: the patch is the photo's pixels blended by the patch
    // algorithm as always, one undo step, and the window answers while the blend runs.
    void patchReleaseKeepsItsPatchAndTheWindowAnswers()
    {
        Document *doc = openScratched();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        auto *retouch = window->findChild<RetouchWidget *>();
        QVERIFY(retouch && view());
        emit retouch->patchButtonClicked();
        QCOMPARE(engine->mode(), int(ToolMode::Patch));
        const auto at = [doc](QPointF p) { return doc->mainTransform.map(p).toPoint(); };
        // Round the scratch, then dragged onto the clean checker below it.
        dragPatch(doc, {{900, 700}, {1200, 700}, {1200, 800}, {900, 800}}, {1050, 750}, {1050, 1050});
        const int steps = doc->history.size();
        const QPainterPath target = doc->preset.currentRegion.path;
        const QPainterPath source = doc->preset.currentRegion.pathCopy;

        bool watched = false;
        bool answeredDuringBlend = false;
        const QMetaObject::Connection watch = connect(
            engine->patchTool(), &PatchTool::applyReady, engine->patchTool(),
            [&] {
                watched = true;
                answeredDuringBlend = windowAnswersMeanwhile();
            },
            Qt::DirectConnection);
        QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, at({1050, 1050}));
        disconnect(watch);
        QVERIFY(watched);
        QVERIFY(answeredDuringBlend);

        // The photo with the dropped copy blended in, as the patch algorithm makes it.
        const QTransform identity;
        QImage expected = doc->preset.mainImg.copy();
        PatchTool reference;
        reference.polygonSelected(&expected, target.toFillPolygon(identity));
        reference.applyMy(&expected, &expected, target.toFillPolygon(identity), source.toFillPolygon(identity));
        QCOMPARE(doc->preset.patchPreset.size(), 1);
        QCOMPARE(doc->preset.patchPreset.first().heal, expected.copy(PatchTool::healRect(target)));
        QVERIFY(doc->preset.currentRegion.bound.isEmpty());
        // The view's reduction of it made aside is the one a fresh view makes.
        QCOMPARE(shown(doc), shownFromScratch(doc));

        // One step: undo takes the patch away, redo brings it back.
        QCOMPARE(doc->history.size(), steps + 1);
        engine->undo();
        QVERIFY(doc->preset.patchPreset.isEmpty());
        engine->redo();
        QCOMPARE(doc->preset.patchPreset.size(), 1);
        QCOMPARE(doc->preset.patchPreset.first().heal, expected.copy(PatchTool::healRect(target)));
    }

    // With patches in the photo, the view's picture (the photo copied, the patches over it) that
    // leaving the patch tool, undo and redo make is the one a fresh view draws, the history
    // keeps its steps, and the window answers while the picture is made.
    void picturesWithPatchesKeepTheirStepsAndTheWindowAnswers()
    {
        Document *doc = openScratched();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        auto *retouch = window->findChild<RetouchWidget *>();
        auto *panel = window->findChild<PatchWidget *>();
        QVERIFY(retouch && panel && view());
        auto *complete = panel->findChild<QPushButton *>(QStringLiteral("completeButton"));
        QVERIFY(complete);
        // The patches themselves: where each went and the pixels it brought.
        const auto patches = [doc] {
            QVector<QPair<QPainterPath, QImage>> list;
            for (const RegionPreset &patch : doc->preset.patchPreset)
                list.append({patch.bound, patch.heal});
            return list;
        };
        const auto leftPatchTool = [engine] { return engine->mode() != int(ToolMode::Patch); };
        const int steps = doc->history.size();

        // The tool used twice, one patch each time: a step each.
        emit retouch->patchButtonClicked();
        QCOMPARE(engine->mode(), int(ToolMode::Patch));
        dropPatch(doc, {{900, 700}, {1200, 700}, {1200, 800}, {900, 800}}, {1050, 750}, {1050, 1050});
        QVERIFY(complete->isVisible());
        QVERIFY(answersAside([&] { QTest::mouseClick(complete, Qt::LeftButton); }, leftPatchTool));
        QCOMPARE(doc->history.size(), steps + 1);
        const auto one = patches();
        QCOMPARE(one.size(), 1);
        const QImage oneShown = shown(doc);
        QCOMPARE(shownFromScratch(doc), oneShown);

        emit retouch->patchButtonClicked();
        QCOMPARE(engine->mode(), int(ToolMode::Patch));
        dropPatch(doc, {{300, 200}, {500, 200}, {500, 300}, {300, 300}}, {400, 250}, {600, 450});
        QVERIFY(answersAside([&] { QTest::mouseClick(complete, Qt::LeftButton); }, leftPatchTool));
        QCOMPARE(doc->history.size(), steps + 2);
        const auto both = patches();
        QCOMPARE(both.size(), 2);
        QCOMPARE(both.first(), one.first());
        const QImage bothShown = shown(doc);
        QVERIFY(bothShown != oneShown);
        QCOMPARE(shownFromScratch(doc), bothShown);

        QVERIFY(answersAside([&] { engine->undo(); }, [&] { return doc->preset.patchPreset.size() == 1; }));
        QCOMPARE(patches(), one);
        QCOMPARE(shown(doc), oneShown);
        QCOMPARE(shownFromScratch(doc), oneShown);

        QVERIFY(answersAside([&] { engine->redo(); }, [&] { return doc->preset.patchPreset.size() == 2; }));
        QCOMPARE(patches(), both);
        QCOMPARE(doc->history.size(), steps + 2);
        QCOMPARE(shown(doc), bothShown);
    }

    // With a patch in the photo the view's picture is made once: the view's zoom, a pan and a
    // fit show it again without waiting for a worker, and what they show is what a fresh view
    // draws there.
    void viewStepsWithAPatchShowItsPictureAgain()
    {
        Document *doc = openScratched();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        auto *retouch = window->findChild<RetouchWidget *>();
        auto *panel = window->findChild<PatchWidget *>();
        QVERIFY(retouch && panel && view());
        auto *complete = panel->findChild<QPushButton *>(QStringLiteral("completeButton"));
        QVERIFY(complete);
        emit retouch->patchButtonClicked();
        dropPatch(doc, {{900, 700}, {1200, 700}, {1200, 800}, {900, 800}}, {1050, 750}, {1050, 1050});
        QTest::mouseClick(complete, Qt::LeftButton);
        QCOMPARE(doc->preset.patchPreset.size(), 1);
        QVERIFY(engine->mode() != int(ToolMode::Patch));

        const std::pair<const char *, std::function<void()>> steps[] = {
            {"100 %", [engine] { engine->view100(); }},
            {"pan", [engine] { engine->addPos(QPointF(120, 80)); }},
            {"fit", [engine] { engine->fitInView(); }},
            {"zoom in", [engine] { engine->zoomIn(); }},
            {"pan zoomed out", [engine] { engine->addPos(QPointF(-300, -200)); }},
        };
        for (const auto &step : steps)
            QVERIFY2(!answersAside(step.second, [] { return true; }), step.first);
        QCOMPARE(doc->preset.patchPreset.size(), 1);
        const QImage last = shown(doc);
        QCOMPARE(shownFromScratch(doc), last);
    }

    // A selection's copy dragged about: at each place the view shows the picture without it with
    // the copy there (and nowhere else), as a fresh view draws it, at a reduced scale too.
    void patchDragShowsTheCopyWhereThePointerIs_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("fitted") << 0.f;
        QTest::newRow("100 %") << 1.f;
    }
    void patchDragShowsTheCopyWhereThePointerIs()
    {
        QFETCH(float, scale);
        Document *doc = openScratched();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        auto *retouch = window->findChild<RetouchWidget *>();
        QVERIFY(retouch && view());
        if (scale > 0)
            engine->setScale(scale);
        emit retouch->patchButtonClicked();
        QCOMPARE(engine->mode(), int(ToolMode::Patch));
        const QImage before = shown(doc);
        dragPatch(doc, {{900, 650}, {1150, 650}, {1150, 850}, {900, 850}}, {1000, 750}, {1000, 1100});
        QVERIFY(shown(doc) != before);
        const QPointF places[] = {{1100, 1150}, {600, 760}, {1300, 740}};
        for (const QPointF &p : places) {
            const QPoint at = doc->mainTransform.map(p).toPoint();
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view()->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view(), &move);
        }
        const QImage dragged = shown(doc);
        QCOMPARE(shownFromScratch(doc), dragged);
        QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, doc->mainTransform.map(places[2]).toPoint());
        QCOMPARE(doc->preset.patchPreset.size(), 1);
    }

    // The "Light" and "Color" boxes set the values the analysis finds for this photo, each as a
    // step of its own; the window answers while the light steps run.
    void autoCorrectionsKeepTheirValuesAndTheWindowAnswers()
    {
        Document *doc = openScratched();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        auto *panel = window->findChild<ColorCorrectionWidget *>();
        QVERIFY(panel);
        auto *light = panel->findChild<QCheckBox *>(QStringLiteral("lightCheckBox"));
        auto *colour = panel->findChild<QCheckBox *>(QStringLiteral("colorCheckBox"));
        QVERIFY(light && colour);
        // The values of the same analysis made straight into a state of the test's own.
        Preset expected = doc->preset;
        engine->autoCorrect(false, true, true, true, false, &expected, QSize(768, 768), nullptr);
        engine->autoCorrect(false, false, false, false, true, &expected, QSize(768, 768), nullptr);

        const int steps = doc->history.size();
        std::copy(std::begin(AutoCorrection::lightSteps), std::end(AutoCorrection::lightSteps), realSteps);
        AutoCorrection::lightSteps[0] = watchedStep<0>;
        AutoCorrection::lightSteps[1] = watchedStep<1>;
        AutoCorrection::lightSteps[2] = watchedStep<2>;
        AutoCorrection::lightSteps[3] = watchedStep<3>;
        stepsRun = 0;
        answered = false;
        QTest::mouseClick(light, Qt::LeftButton, Qt::NoModifier, QPoint(8, light->height() / 2));
        std::copy(std::begin(realSteps), std::end(realSteps), AutoCorrection::lightSteps);
        QCOMPARE(stepsRun, 3);
        QVERIFY(answered);
        QTest::mouseClick(colour, Qt::LeftButton, Qt::NoModifier, QPoint(8, colour->height() / 2));

        const Preset &now = doc->preset;
        for (int i = 0; i < PartExpPreset::Count; ++i)
            QCOMPARE(now.partExp[i].value, expected.partExp[i].value);
        QCOMPARE(now.exposure.value, expected.exposure.value);
        QCOMPARE(now.contrast.value, expected.contrast.value);
        QCOMPARE(now.temp.value, expected.temp.value);
        QCOMPARE(now.tintPreset.value, expected.tintPreset.value);
        QCOMPARE(now.curvePreset.rgb, expected.curvePreset.rgb);
        QCOMPARE(now.curvePreset.r, expected.curvePreset.r);
        QCOMPARE(now.curvePreset.g, expected.curvePreset.g);
        QCOMPARE(now.curvePreset.b, expected.curvePreset.b);
        QVERIFY(light->isChecked() && colour->isChecked());
        QCOMPARE(doc->history.size(), steps + 2);
        engine->undo();
        QCOMPARE(doc->preset.curvePreset.rgb, doc->initialPreset.curvePreset.rgb);
        QCOMPARE(doc->preset.exposure.value, expected.exposure.value);
        engine->undo();
        QCOMPARE(doc->preset.exposure.value, doc->initialPreset.exposure.value);
    }

    void restoreResult()
    {
        if (!QFile::exists(QStringLiteral(TEST_BIN_DIR "/models/restoreModel.dat")))
            QSKIP("no restoration model beside the editor");
        Document *doc = openScratched();
        QVERIFY(doc);
        QVERIFY2(doc->viewScale < 0.5f, "the view must show a reduced copy");
        const QImage before = doc->preset.mainImg;
        auto *restore = window->findChild<QPushButton *>(QStringLiteral("restoreButton"));
        QVERIFY(restore);
        restore->click();
        doc = Engine::instance()->currentDocument();
        QVERIFY(doc);
        QVERIFY(doc->preset.mainImg.cacheKey() != before.cacheKey());
        QCOMPARE(doc->preset.mainImg.size(), QSize(Width, Height));
        QCOMPARE(shown(doc), shownFromScratch(doc));
    }
};

TESSARO_TEST_MAIN(TestHeldWork)
#include "tst_heldwork.moc"
