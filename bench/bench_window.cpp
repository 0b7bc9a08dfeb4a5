// The user's road in the real main window (CPU view, offscreen) on a 24 MP JPEG:
//  - open -> the first frame of the photo presented;
//  - one step of a global slider (exposure, saturation, temperature, clarity, grain, vignette,
//    a curve point) -> the next frame presented, at fit and at 100 %, medians of 20 steps;
//  - a drag of 30 steps at 30 Hz: frames presented and the lag of the last one;
//  - Save as JPEG 90 and Resize-and-save at 50 % with the dialog's other defaults: from the file
//    name to the complete file when Save is pressed as soon as the dialog shows, and from the
//    Save button to the file when the user first reads the size estimate.
// A frame counts as presented when the view has painted the first render started after the step.
// Prints every figure with the machine's load average; the goals are given beside them.
// With --open only the open figures are taken.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/histogramwidget.h"
#include "panels/curveview.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "shell/resizedialog.h"
#include "shell/savedialog.h"
#include "tools/toolset.h"

#include "benchsupport.h"

namespace {

using namespace Bench;

constexpr int Steps = 20;
constexpr int DragSteps = 30;
constexpr int DragIntervalMs = 33;

double nowMs(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// A camera-sized photo with real content: a test photo enlarged to 6000 x 4000, with fine
// sensor-like grain so the JPEG is about as large as a camera's.
QImage bigPhoto()
{
    return grainyPhoto(6000, 4000, 12345u, 6);
}

// Watches the CPU view's paints: records when a paint that shows a render numbered above
// `after` has finished.
class FrameProbe : public QObject {
public:
    FrameProbe(CpuView *view, CpuRenderer *renderer) : view(view), renderer(renderer)
    {
        clock.start();
        view->installEventFilter(this);
    }

    QElapsedTimer clock;
    int after = -1;
    double presentedAt = -1;
    // Every paint that showed a new render: (time, render number).
    std::vector<std::pair<double, int>> frames;

    // Waits until a render numbered above `renderNumber` has been painted; the time, or -1.
    double waitFrame(int renderNumber, int timeoutMs = 60000)
    {
        after = renderNumber;
        presentedAt = -1;
        if (renderer->shownRender() > after && lastPaintedRender > after)
            return lastPaintAt;
        // The loop turns at the bench's own level: a local event loop would be a loop nested in
        // the program's, and the open the step starts would wait for its end.
        bool timedOut = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] { timedOut = true; });
        limit.start(timeoutMs);
        while (presentedAt < 0 && !timedOut)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return presentedAt;
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object != view || event->type() != QEvent::Paint)
            return false;
        static_cast<QObject *>(view)->event(event);
        const double t = nowMs(clock);
        const int shown = renderer->shownRender();
        if (shown != lastPaintedRender) {
            frames.emplace_back(t, shown);
            lastPaintedRender = shown;
            lastPaintAt = t;
        }
        if (after >= 0 && shown > after && presentedAt < 0)
            presentedAt = t;
        return true;
    }

private:
    CpuView *view;
    CpuRenderer *renderer;
    int lastPaintedRender = 0;
    double lastPaintAt = -1;
};

// Lets the histogram and any queued render end, so every step starts from rest.
void settle(Engine *engine)
{
    QTest::qWait(30);
    engine->waitRenderer();
    HistogramWidget *histogram =
        mainWindowInstance ? mainWindowInstance->findChild<HistogramWidget *>() : nullptr;
    if (histogram)
        histogram->waitForIdle();
    QCoreApplication::processEvents();
    QTest::qWait(30);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void line(const char *name, const std::vector<double> &ms, const char *goal)
{
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    if (v.empty()) {
        std::printf("%-44s no figure\n", name);
        return;
    }
    std::printf("%-44s median %7.1f ms  fastest %7.1f  slowest %7.1f  %s\n", name, v[v.size() / 2],
                v.front(), v.back(), goal);
    std::fflush(stdout);
}

// One kind of step: what a single step does to the window.
struct StepKind {
    const char *name;
    std::function<void()> step;
};

// Moves the curve's middle point up by one pixel per step, as a drag on the curve does.
struct CurveDrag {
    CurveView *view = nullptr;
    QPoint at;
    void begin()
    {
        if (!view)
            return;
        at = QPoint(view->width() / 2, view->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
    }
    void step()
    {
        if (!view)
            return;
        at.ry() -= 1;
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
    }
    void end()
    {
        if (!view)
            return;
        QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &release);
    }
};

// Answers the save road's dialogs as a user would: the file name, then the dialog's button.
// `clicked` is the time of the last button press, the start of the user's wait.
class DialogDriver : public QObject {
public:
    // With readEstimate the user waits for the size estimate before pressing Save; without, Save
    // is pressed as soon as the dialog shows.
    DialogDriver(const QString &path, bool resize, bool readEstimate, FrameProbe *probe)
        : path(path), resize(resize), readEstimate(readEstimate), probe(probe)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start();
    }
    double clicked = -1;
    // When the file name was given, and when the save dialog showed its size estimate: the
    // dialog's preparation (the render the estimate needs) lies between.
    double fileChosen = -1;
    double dialogShown = -1;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            fileChosen = nowMs(probe->clock);
            files->setDirectory(QFileInfo(path).absolutePath());
            if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(path).fileName());
            else
                files->selectFile(path);
            static_cast<QDialog *>(files)->accept();
            if (files->isVisible())
                static_cast<QDialog *>(files)->done(QDialog::Accepted);
            return;
        }
        if (auto *dialog = qobject_cast<ResizeDialog *>(modal)) {
            if (auto *units = dialog->findChild<QComboBox *>(QStringLiteral("unitsComboBox")))
                units->setCurrentIndex(ResizeDialog::Percent);
            if (auto *w = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("wSpinBox")))
                w->setValue(50);
            if (auto *h = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("hSpinBox")))
                h->setValue(50);
            if (auto *ok = dialog->findChild<QAbstractButton *>(QStringLiteral("completeButton")))
                ok->click();
            return;
        }
        if (auto *dialog = qobject_cast<SaveDialog *>(modal)) {
            if (readEstimate && dialog->isEstimating())
                return;
            if (dialogShown < 0)
                dialogShown = nowMs(probe->clock);
            clicked = nowMs(probe->clock);
            if (auto *ok = dialog->findChild<QAbstractButton *>(QStringLiteral("completeButton")))
                ok->click();
            return;
        }
        // Anything else (a start-up notice) is closed.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    }

    QString path;
    bool resize;
    bool readEstimate;
    FrameProbe *probe;
    QTimer timer;
};

} // namespace

int main(int argc, char *argv[])
{
    // The main window needs a screen of its own and must not touch the user's settings.
    QTemporaryDir home;
    isolateHome(home);
    QApplication app(argc, argv);
    nameApplication();
    qInstallMessageHandler(quiet);
    QDir::setCurrent(QStringLiteral(BENCH_BIN_DIR));
    dpiFactor = 1.0f;
    // "--open": only the open figures (a quick check of the open road).
    const bool openOnly = app.arguments().contains(QStringLiteral("--open"));

    QTemporaryDir dir;
    QStringList copies;
    {
        const QString first = dir.filePath("photo0.jpg");
        if (!bigPhoto().save(first, "JPG", 90))
            return 1;
        copies << first;
        for (int i = 1; i < 4; ++i) {
            copies << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            QFile::copy(first, copies.last());
        }
        // The saved file's size follows the photo: figures compare only with the same one.
        const bool testPhoto = QFileInfo::exists(QStringLiteral(BENCH_PHOTO_DIR "/coffee.png"));
        std::printf("6000 x 4000 JPEG 90 (%s enlarged, with grain), %.1f MB; load %s\n",
                    testPhoto ? "coffee.png" : "drawn stand-in, no .testdata/coffee.png",
                    QFileInfo(first).size() / 1048576.0, qPrintable(loadAverage()));
    }

    const double memoryBefore = memoryMb("VmRSS");
    AppConfig::instance().useGpu = false;
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::printf("the window was never exposed\n");
    Engine *engine = Engine::instance();
    CpuRenderer *renderer = window.tools()->views().renderer;
    CpuView *view = static_cast<CpuView *>(window.tools()->views().cpu);
    if (!renderer || !view)
        return 1;
    FrameProbe probe(view, renderer);

    // The start-up notices open modal dialogs nobody here reads: they are closed.
    StrayDialogCloser closer([](QDialog *dialog) {
        return qobject_cast<QFileDialog *>(dialog) || qobject_cast<SaveDialog *>(dialog)
            || qobject_cast<ResizeDialog *>(dialog);
    });

    // The view is laid out once a photo is open: a first open, untimed, then the window is
    // sized so that the view is that of a desktop editor on a large screen.
    QTimer::singleShot(0, &window, [&] { window.openImageAction(copies.last()); });
    while (!engine->currentDocument())
        QTest::qWait(20);
    settle(engine);
    const QSize viewSize = sizeViewTo(&window, view, QSize(1600, 1000));
    settle(engine);

    // --- Open -> first frame ---
    std::vector<double> openFirst, openDone;
    for (int run = 0; run < 3; ++run) {
        const QString path = copies.at(run);
        const int before = renderer->renderCount();
        double returned = -1;
        const double start = nowMs(probe.clock);
        QTimer::singleShot(0, &window, [&] {
            window.openImageAction(path);
            returned = nowMs(probe.clock);
        });
        const double first = probe.waitFrame(before);
        while (returned < 0)
            QTest::qWait(5);
        Document *doc = engine->currentDocument();
        if (!doc || doc->path != path) {
            std::printf("open failed\n");
            return 1;
        }
        openFirst.push_back(first - start);
        openDone.push_back(returned - start);
        settle(engine);
    }
    std::printf("view %d x %d (asked %d x %d), fit scale %.3f\n", view->width(), view->height(),
                viewSize.width(), viewSize.height(), double(engine->currentDocument()->viewScale));
    const double openMemory = memoryMb("VmRSS");
    // The previous photos' face searches end in the background, each with its photo.
    QTest::qWait(3000);
    std::printf("memory: %.0f MB before the window, %.0f MB with the photo open (%.0f MB 3 s later), "
                "peak %.0f MB\n",
                memoryBefore, openMemory, memoryMb("VmRSS"), memoryMb("VmHWM"));
    line("open -> first frame presented", openFirst, "(goal <= 800 ms)");
    line("open -> open command returned", openDone, "");
    if (openOnly) {
        std::printf("load %s\n", qPrintable(loadAverage()));
        return 0;
    }

    // --- Slider steps ---
    // The steps edit this photo; a step that opened a neighbour would time an open instead.
    const QString stepped = engine->currentDocument()->path;
    QWidget *root = &window;
    auto slidersNamed = [root](const char *cls, const char *name) { return slider(root, cls, name); };
    CurveDrag curve;
    curve.view = root->findChild<CurveView *>();
    const std::vector<std::pair<const char *, QSlider *>> sliders = {
        {"exposure", slidersNamed("BasicCorrectionWidget", "exposureSlider")},
        {"saturation", slidersNamed("BasicCorrectionWidget", "saturationSlider")},
        {"temperature", slidersNamed("BasicCorrectionWidget", "tempSlider")},
        {"clarity", slidersNamed("BasicCorrectionWidget", "claritySlider")},
        {"grain", slidersNamed("GrainWidget", "strengthSlider")},
        {"vignette", slidersNamed("VignettingWidget", "amountSlider")},
    };
    std::vector<StepKind> kinds;
    for (const auto &s : sliders) {
        if (!s.second)
            std::printf("no %s slider\n", s.first);
        QSlider *target = s.second;
        kinds.push_back({s.first, [target] { keyStep(target); }});
    }
    if (!curve.view)
        std::printf("no curve view\n");
    kinds.push_back({"curve point", [&curve] { curve.step(); }});

    auto runSteps = [&](const char *zoom, std::vector<double> &all) {
        for (const StepKind &kind : kinds) {
            const bool isCurve = std::string(kind.name) == "curve point";
            if (isCurve) {
                curve.begin();
                settle(engine);
            }
            std::vector<double> ms;
            int slowest = -1;
            for (int i = 0; i < Steps; ++i) {
                const int before = renderer->renderCount();
                const double start = nowMs(probe.clock);
                qDebug("bench: %s step %d, %s", kind.name, i + 1, zoom);
                kind.step();
                const double at = probe.waitFrame(before, 10000);
                if (at >= 0) {
                    if (ms.empty() || at - start > *std::max_element(ms.begin(), ms.end()))
                        slowest = i + 1;
                    ms.push_back(at - start);
                }
                settle(engine);
            }
            if (isCurve)
                curve.end();
            all.insert(all.end(), ms.begin(), ms.end());
            char name[80];
            std::snprintf(name, sizeof name, "  %s step -> frame, %s", kind.name, zoom);
            char where[40];
            std::snprintf(where, sizeof where, "(slowest: step %d)", slowest);
            line(name, ms, where);
        }
    };

    std::vector<double> fitSteps, fullSteps;
    engine->fitInView();
    settle(engine);
    runSteps("fit", fitSteps);
    line("slider step -> frame at fit, all sliders", fitSteps, "(goal <= 40 ms)");

    engine->view100();
    settle(engine);
    runSteps("100 %", fullSteps);
    line("slider step -> frame at 100 %, all sliders", fullSteps, "(goal <= 60 ms)");

    // --- A drag: 30 steps at 30 Hz on the exposure slider, at fit ---
    engine->fitInView();
    settle(engine);
    {
        std::vector<double> lags;
        std::vector<double> presented;
        for (int run = 0; run < 3; ++run) {
            QSlider *s = sliders.front().second;
            const size_t framesBefore = probe.frames.size();
            int sent = 0;
            int lastBefore = 0;
            double lastStep = -1;
            QTimer timer;
            timer.setInterval(DragIntervalMs);
            timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                lastBefore = renderer->renderCount();
                lastStep = nowMs(probe.clock);
                QTest::keyClick(s, run % 2 ? Qt::Key_Left : Qt::Key_Right);
                if (++sent == DragSteps)
                    timer.stop();
            });
            const double start = nowMs(probe.clock);
            timer.start();
            while (sent < DragSteps)
                QTest::qWait(2);
            const double last = probe.waitFrame(lastBefore, 10000);
            lags.push_back(last - lastStep);
            int count = 0;
            for (size_t i = framesBefore; i < probe.frames.size(); ++i)
                if (probe.frames[i].first >= start)
                    ++count;
            presented.push_back(count);
            settle(engine);
        }
        std::printf("%-44s frames presented %.0f of %d (median of 3 drags)\n",
                    "drag of 30 steps at 30 Hz, fit", median(presented), DragSteps);
        line("drag: last step -> its frame", lags, "(goal <= 80 ms)");
    }
    if (!engine->currentDocument() || engine->currentDocument()->path != stepped)
        std::printf("the slider steps left the photo they edited: the figures above are not steps\n");

    // --- Saving ---
    // Two users: one reads the size estimate before pressing Save, one presses Save as soon as
    // the dialog shows (the whole road from the file name to the file is what that one waits).
    std::vector<double> savePrepare, resizedPrepare;
    struct SaveFigures {
        double afterClick = -1; // the Save button -> file complete
        double road = -1;       // file name given -> file complete
    };
    auto saveRun = [&](bool resize, bool readEstimate, const QString &target) {
        QFile::remove(target);
        DialogDriver driver(target, resize, readEstimate, &probe);
        window.saveImageAction(QString(), resize);
        const double done = nowMs(probe.clock);
        SaveFigures figures;
        if (!QFile::exists(target) || driver.clicked < 0) {
            std::printf("save failed\n");
            return figures;
        }
        if (readEstimate && driver.dialogShown >= 0 && driver.fileChosen >= 0)
            (resize ? resizedPrepare : savePrepare).push_back(driver.dialogShown - driver.fileChosen);
        figures.afterClick = done - driver.clicked;
        figures.road = driver.fileChosen >= 0 ? done - driver.fileChosen : -1;
        return figures;
    };
    std::vector<double> saves, savesRoad, resized, resizedRoad;
    for (int run = 0; run < 3; ++run) {
        saves.push_back(saveRun(false, true, dir.filePath("saved.jpg")).afterClick);
        settle(engine);
        savesRoad.push_back(saveRun(false, false, dir.filePath("saved.jpg")).road);
        settle(engine);
    }
    line("Save JPEG 90: file name -> Save at once -> file", savesRoad, "(goal <= 700 ms)");
    line("Save JPEG 90: Save button -> file complete", saves, "");
    for (int run = 0; run < 3; ++run) {
        resized.push_back(saveRun(true, true, dir.filePath("resized.jpg")).afterClick);
        settle(engine);
        resizedRoad.push_back(saveRun(true, false, dir.filePath("resized.jpg")).road);
        settle(engine);
    }
    line("Resize and save 50 %: file name -> Save -> file", resizedRoad, "(goal <= 1000 ms)");
    line("Resize and save 50 %: Save button -> file", resized, "");
    line("  save: file name -> estimate shown", savePrepare, "");
    line("  resize and save: file name -> estimate", resizedPrepare, "");
    const double peakAfterSaves = memoryMb("VmHWM");
    std::printf("saved %.1f MB, resized %dx%d; memory peak after the saves %.0f MB; load %s\n",
                QFileInfo(dir.filePath("saved.jpg")).size() / 1048576.0,
                QImage(dir.filePath("resized.jpg")).width(),
                QImage(dir.filePath("resized.jpg")).height(), peakAfterSaves,
                qPrintable(loadAverage()));
    std::fflush(stdout);
    return 0;
}
