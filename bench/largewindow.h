#pragma once
// The set-up of the benchmarks that time the main window's holds on a large photo: the photo
// written, the window shown on the CPU view, its busy boxes told apart, a photo opened, strokes
// drawn on it, a colour panel command run.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/appconfig.h"
#include "app/globals.h"
#include "engine/engine.h"
#include "gpu/cpuview.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/spotremovalwidget.h"
#include "presets/document.h"
#include "shell/batchloadingdialog.h"
#include "shell/mainwindow.h"

#include "benchsupport.h"

namespace Bench {

// The process as the window benchmarks start it: a home of its own made before the application,
// the application's names, the editor's log quiet (BENCH_LOG shows it), the data folders beside
// the binaries, no display scaling.
struct WindowBenchApp {
    QTemporaryDir home;
    bool isolated;
    QApplication app;
    WindowBenchApp(int &argc, char **argv) : isolated((isolateHome(home), true)), app(argc, argv)
    {
        nameApplication();
        qInstallMessageHandler(quiet);
        QDir::setCurrent(QStringLiteral(BENCH_BIN_DIR));
        dpiFactor = 1.0f;
    }
};

// A 5120 x 2880 JPEG 90 in `dir`; its path, or empty when it could not be written.
// 5120 x 2880 unless LARGE_PHOTO names another size ("6000x4000").
inline QString writeLargePhoto(const QTemporaryDir &dir)
{
    QSize size(5120, 2880);
    const QStringList asked = qEnvironmentVariable("LARGE_PHOTO").split(QLatin1Char('x'));
    if (asked.size() == 2 && asked.at(0).toInt() > 0 && asked.at(1).toInt() > 0)
        size = QSize(asked.at(0).toInt(), asked.at(1).toInt());
    const QString path = dir.filePath(QStringLiteral("large.jpg"));
    if (!grainyPhoto(size.width(), size.height(), 777u, 8).save(path, "JPG", 90))
        return QString();
    std::printf("%d x %d JPEG 90; load %s\n", size.width(), size.height(), qPrintable(loadAverage()));
    return path;
}

// The window's main CPU view (a before view may derive from it).
inline CpuView *mainCpuView(MainWindow &window)
{
    for (CpuView *candidate : window.findChildren<CpuView *>())
        if (qstrcmp(candidate->metaObject()->className(), "CpuView") == 0)
            return candidate;
    return nullptr;
}

// Shows the window at 1600 x 1000 on the CPU view (set before the window is made).
inline void showOnCpu(MainWindow &window)
{
    window.resize(1600, 1000);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::printf("the window was never exposed\n");
}

// Grows the window until its photo view is 1280 x 800, as on a desktop screen (once a photo is
// open: before that the view is hidden): the offscreen screen alone leaves it a few hundred
// pixels wide, too narrow for a stroke of 600 view pixels.
inline void sizeMainView(MainWindow &window)
{
    CpuView *view = mainCpuView(window);
    if (!view)
        return;
    const QSize size = sizeViewTo(&window, view, QSize(1280, 800));
    QTest::qWait(200);
    Engine::instance()->waitRenderer();
    std::printf("view %d x %d\n", size.width(), size.height());
}

// Opens `path` from the event loop, as the menu does, and waits for its first render.
inline void openInWindow(MainWindow &window, const QString &path)
{
    Engine *engine = Engine::instance();
    QTimer::singleShot(0, &window, [&] { window.openImageAction(path); });
    QTest::qWait(50);
    while (!engine->currentDocument())
        QTest::qWait(20);
    engine->waitRenderer();
    sizeMainView(window);
    QTest::qWait(500);
}

// Clicks a button of the colour panel ("restoreButton", "colorizeButton") and measures until the
// photo is replaced and no box is up; prints the photo's size after it.
inline void measureColourButton(BlockProbe &probe, MainWindow &window, const char *button, const QString &name)
{
    Engine *engine = Engine::instance();
    auto *colour = window.findChild<ColorCorrectionWidget *>();
    auto *target = colour ? colour->findChild<QPushButton *>(QLatin1String(button)) : nullptr;
    if (!target || !engine->currentDocument()) {
        std::printf("no %s\n", button);
        return;
    }
    const qint64 before = engine->currentDocument()->preset.mainFileImg.cacheKey();
    measure(
        probe, qPrintable(name), [&] { target->click(); },
        [&] {
            return engine->currentDocument()->preset.mainFileImg.cacheKey() != before
                && !QApplication::activeModalWidget();
        });
    const QSize after = engine->currentDocument()->preset.mainImg.size();
    std::printf("%-34s the photo is %dx%d after it\n", "", after.width(), after.height());
}

// The boxes a long job puts up: a StrayDialogCloser leaves them alone.
inline bool isBusyBox(QDialog *dialog)
{
    return qobject_cast<BatchLoadingDialog *>(dialog) || dialog->inherits("LoadingDialog");
}

// The stage of a benchmark on the large photo: the photo written, the window shown on the CPU
// view, start-up notices and questions closed (the busy boxes left alone), the hold probe running.
struct LargeWindowStage {
    QTemporaryDir dir;
    QString path = writeLargePhoto(dir);
    bool cpu = (AppConfig::instance().useGpu = false, true);
    MainWindow window;
    StrayDialogCloser closer{isBusyBox};
    BlockProbe probe;
    LargeWindowStage() { showOnCpu(window); }
};

// A stroke with the left button from `from` to `to` (photo pixels) in eight moves.
inline void stroke(QWidget *view, const Document *doc, QPointF from, QPointF to)
{
    const auto at = [&](QPointF p) { return doc->mainTransform.map(p).toPoint(); };
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(from));
    for (int i = 1; i <= 8; ++i) {
        const QPoint p = at(from + (to - from) * i / 8.0);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(to));
}

// A stroke as a hand draws it: the press, then a move every `stepMs` for `durationMs` along the
// line from `from` to `to` (view pixels), then the release; the event loop turns between moves.
inline void userStroke(QWidget *view, QPoint from, QPoint to, int durationMs = 700, int stepMs = 16)
{
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    const int steps = std::max(1, durationMs / stepMs);
    for (int i = 1; i <= steps; ++i) {
        QTest::qWait(stepMs);
        const QPoint p = from + (to - from) * i / steps;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
}

// Healing strokes drawn as a hand draws them (0.7 s across 600 view pixels, a move every 16 ms)
// in the open healing brush: one with the brush the tool opened with, then one with a large brush
// well below it, each a region of its own. Done once the stroke's step is recorded and `settled`.
inline void measureUserStrokes(BlockProbe &probe, MainWindow &window, CpuView *view,
                               const std::function<bool()> &settled)
{
    Engine *engine = Engine::instance();
    {
        // A scratch's length as a user strokes one: 1,100 photo pixels with the tool's brush.
        Document *doc = engine->currentDocument();
        const int steps = doc->history.size();
        const QPointF middle(doc->preset.mainImg.width() / 2.0, doc->preset.mainImg.height() / 2.0);
        const QPoint from = doc->mainTransform.map(middle - QPointF(550, 0)).toPoint();
        const QPoint to = doc->mainTransform.map(middle + QPointF(550, 0)).toPoint();
        measure(
            probe, "user stroke, 1100 px, tool's brush", [&] { userStroke(view, from, to); },
            [&] { return engine->currentDocument()->history.size() > steps && settled(); });
        const QVector<RegionPreset> &list = engine->currentDocument()->preset.healingBrushPreset;
        if (!list.isEmpty())
            std::printf("    (brush %.1f px, stroke bounds %d x %d)\n", double(list.last().brushPreset.size),
                        qRound(list.last().bound.boundingRect().width()),
                        qRound(list.last().bound.boundingRect().height()));
    }
    for (int large = 0; large < 2; ++large) {
        Document *doc = engine->currentDocument();
        // The size box of the panel on show, in image pixels: the panel's setSize(120) puts 120
        // into both its slider (tenths) and its box, and the box's 150 wins.
        QDoubleSpinBox *size = nullptr;
        for (SpotRemovalWidget *panel : window.findChildren<SpotRemovalWidget *>())
            if (panel->isVisible())
                size = panel->findChild<QDoubleSpinBox *>(QStringLiteral("sizeSpinBox"));
        if (large) {
            if (size)
                size->setValue(120.0);
            else
                std::printf("    (no brush size box)\n");
            doc->preset.currentRegion.brushPreset.size = 120;
        }
        const int steps = doc->history.size();
        QVector<QRectF> places;
        for (const RegionPreset &region : doc->preset.healingBrushPreset)
            places.append(region.bound.boundingRect());
        // Far enough apart that the second press does not land on the first stroke and pick it.
        const QPoint from(view->width() / 2 - 300, view->height() * (large ? 3 : 1) / 4);
        measure(
            probe, large ? "user stroke, brush 120" : "user stroke, tool's brush",
            [&] { userStroke(view, from, from + QPoint(600, 40)); },
            [&] { return engine->currentDocument()->history.size() > steps && settled(); });
        // The new stroke: the one whose place no stroke had before.
        const QVector<RegionPreset> &list = engine->currentDocument()->preset.healingBrushPreset;
        const auto newest = std::find_if(list.cbegin(), list.cend(), [&](const RegionPreset &region) {
            return !places.contains(region.bound.boundingRect());
        });
        if (newest != list.cend())
            std::printf("    (brush %.1f px, stroke bounds %d x %d, %d strokes)\n", double(newest->brushPreset.size),
                        qRound(newest->bound.boundingRect().width()), qRound(newest->bound.boundingRect().height()),
                        int(list.size()));
    }
}

} // namespace Bench
