// The long jobs in the real main window (CPU view, offscreen) on a 5120 x 2880 JPEG: how long the
// GUI thread is held at most while each runs (a 5 ms timer records its latest tick), and how long
// the job takes to its result:
//  - Denoise: the strength typed (27), the full pass, then Apply;
//  - healing-brush strokes drawn at a hand's pace (0.7 s across 600 view pixels, a move every
//    16 ms), with the tool's brush and with a large one;
//  - RESTORE and Colorize from the colour panel;
//  - the crop tool's angle slider dragged (a step every 16 ms, as mouse moves come): the frames
//    the view showed a second meanwhile.
// Goal: no block above 200 ms. Prints the machine's load average beside the figures.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/compositionwidget.h"
#include "panels/cropwidget.h"
#include "panels/denoisewidget.h"
#include "panels/retouchwidget.h"
#include "panels/spotremovalwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/batchloadingdialog.h"
#include "shell/mainwindow.h"
#include "tools/toolset.h"
#include "tools/denoise.h"

#include "largewindow.h"

namespace {

using namespace Bench;

// Counts the paints of the view that show a render it had not shown yet.
class FrameCounter : public QObject {
public:
    FrameCounter(QWidget *view, CpuRenderer *renderer) : view(view), renderer(renderer)
    {
        view->installEventFilter(this);
    }
    int frames = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == view && event->type() == QEvent::Paint && renderer->shownRender() != lastShown) {
            lastShown = renderer->shownRender();
            ++frames;
        }
        return false;
    }

private:
    QWidget *view;
    CpuRenderer *renderer;
    int lastShown = -1;
};

} // namespace

int main(int argc, char *argv[])
{
    WindowBenchApp bench(argc, argv);

    LargeWindowStage stage;
    if (stage.path.isEmpty())
        return 1;
    MainWindow &window = stage.window;
    BlockProbe &probe = stage.probe;
    const QString &path = stage.path;
    Engine *engine = Engine::instance();

    openInWindow(window, path);

    // Denoise: the strength typed into the box, the pass after the pause, then Apply.
    DenoiseWidget *denoise = window.findChild<DenoiseWidget *>();
    CompositionWidget *composition = window.findChild<CompositionWidget *>();
    if (denoise && composition) {
        // Entering the tool bakes the edits so far: a few slider edits first.
        for (const char *name : {"exposureSlider", "claritySlider", "saturationSlider"})
            if (QSlider *s = slider(&window, "BasicCorrectionWidget", name))
                s->setValue(s->value() + 20);
        QTest::qWait(100);
        engine->waitRenderer();
        measure(
            probe, "enter denoise (bakes the edits)", [&] { emit composition->denoiseButtonClicked(); },
            [&] { return engine->mode() == 21 && !QApplication::activeModalWidget(); });
        QTest::qWait(300);
        auto *spin = denoise->findChild<QSpinBox *>(QStringLiteral("valueSpinBox"));
        const int steps = engine->currentDocument()->history.size();
        measure(
            probe, "denoise 27 (typed, full pass)",
            [&] {
                spin->setFocus();
                spin->selectAll();
                QTest::keyClicks(spin, QStringLiteral("27"));
            },
            [&] { return engine->currentDocument()->history.size() > steps && !window.tools()->denoise()->isRunning(); });
        measure(
            probe, "denoise 80 then Apply at once",
            [&] {
                spin->selectAll();
                QTest::keyClicks(spin, QStringLiteral("80"));
                denoise->findChild<QPushButton *>(QStringLiteral("completeButton"))->click();
            },
            [&] { return engine->mode() != 21; });
    } else {
        std::printf("no denoise panel\n");
    }

    // Healing strokes through the view.
    RetouchWidget *retouch = window.findChild<RetouchWidget *>();
    CpuView *view = mainCpuView(window);
    if (retouch && view) {
        emit retouch->healingBrushButtonClicked();
        QTest::qWait(300);
        CpuRenderer *strokeRenderer = window.tools()->views().renderer;
        measureUserStrokes(probe, window, view, [&] {
            return strokeRenderer && strokeRenderer->isIdle() && !strokeRenderer->isPending();
        });
        engine->setMode(6);
        QTest::qWait(300);
    }

    // RESTORE and Colorize: the colour panel's buttons.
    measureColourButton(probe, window, "restoreButton", QStringLiteral("restoreButton"));
    measureColourButton(probe, window, "colorizeButton", QStringLiteral("colorizeButton"));
    // The crop tool's angle slider dragged from 0 to about 8 degrees and back, one step every
    // 16 ms; the frames the view showed meanwhile, a second.
    CropWidget *cropPanel = window.findChild<CropWidget *>();
    CpuRenderer *renderer = window.tools()->views().renderer;
    if (composition && cropPanel && view && renderer) {
        emit composition->cropButtonClicked();
        QTest::qWait(500);
        engine->waitRenderer();
        auto *slider = cropPanel->findChild<QSlider *>(QStringLiteral("rotateSlider"));
        if (slider) {
            FrameCounter counter(view, renderer);
            QVector<int> values;
            for (int i = 1; i <= 30; ++i)
                values << i * 3;
            for (int i = 29; i >= 0; --i)
                values << i * 3;
            int next = 0;
            QTimer steps;
            steps.setInterval(16);
            QObject::connect(&steps, &QTimer::timeout, [&] {
                if (next < values.size())
                    slider->setValue(values.at(next++));
            });
            double began = 0, ended = 0;
            measure(
                probe, "crop angle slider dragged",
                [&] {
                    began = probe.now();
                    steps.start();
                },
                [&] {
                    ended = probe.now();
                    return next >= values.size() && renderer->isIdle() && !renderer->isPending();
                });
            steps.stop();
            const double seconds = (ended - began) / 1000.0;
            std::printf("%-34s %d steps, %d frames shown in %.2f s: %.1f frames a second\n", "", int(values.size()),
                        counter.frames, seconds, counter.frames / seconds);
        }
        emit cropPanel->completeButtonClicked();
        QTest::qWait(300);
    }

    std::printf("memory peak %.0f MB, now %.0f MB; load %s\n", memoryMb("VmHWM"), memoryMb("VmRSS"),
                qPrintable(loadAverage()));
    return 0;
}
