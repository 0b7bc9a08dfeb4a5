// The window's controls on a 5120 x 2880 JPEG (CPU view, offscreen), one after the other as a
// user meets them: how long the GUI thread is held at most by each (a 5 ms timer records its
// latest tick) and how long it takes until the view shows its result. Opening the photo, slider
// edits, the colour panel's automatic corrections and colour modes, the view's zoom and
// before/after buttons, a healing stroke, undo and redo, healing strokes drawn at a hand's pace,
// every tool opened, the first sliders of its panel stepped (and toning's texture), and left (with
// the bakes that entering a tool does), the turn by 90 degrees and its undo.
// Goal: no hold above 200 ms. Arguments name the only tools to open ("denoise" "sun rays").

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "app/globals.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "render/cpurenderer.h"
#include "tools/toolset.h"

#include "largewindow.h"

using namespace Bench;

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
    CpuRenderer *renderer = window.tools()->views().renderer;
    CpuView *view = mainCpuView(window);
    // Done once nothing is left to show: the renderer idle with nothing pending, no box up.
    const auto settled = [&] {
        return renderer && renderer->isIdle() && !renderer->isPending() && !QApplication::activeModalWidget();
    };

    measure(
        probe, "open", [&] { window.openImageAction(path); },
        [&] { return engine->currentDocument() && settled(); });
    sizeMainView(window);
    QTest::qWait(500);
    if (!engine->currentDocument() || !view || !renderer) {
        std::printf("the photo did not open\n");
        return 1;
    }

    for (const char *name : {"exposureSlider", "claritySlider", "saturationSlider"}) {
        QSlider *s = slider(&window, "BasicCorrectionWidget", name);
        if (!s)
            continue;
        measure(
            probe, qPrintable(QStringLiteral("slider %1 +20").arg(QLatin1String(name))),
            [&] { s->setValue(s->value() + 20); }, settled);
    }

    // The colour panel's choices: the automatic corrections on and off, black and white,
    // negative, and back to colour.
    if (auto *colour = window.findChild<ColorCorrectionWidget *>()) {
        for (const char *name : {"colorCheckBox", "lightCheckBox", "colorCheckBox", "lightCheckBox",
                                 "bwRadioButton", "negativeRadioButton", "colorRadioButton"}) {
            auto *button = colour->findChild<QAbstractButton *>(QLatin1String(name));
            if (!button)
                continue;
            measure(
                probe, qPrintable(QStringLiteral("click %1").arg(QLatin1String(name))), [&] { button->click(); },
                settled);
        }
    }

    // The view's buttons: 100 %, zoom out, fit, before and after side by side and back, the
    // original shown while the eye is held.
    for (const char *name : {"view100Button", "zoomOutButton", "fitInViewButton", "splitViewButton",
                             "splitViewButton", "normalViewButton"}) {
        auto *button = window.findChild<QAbstractButton *>(QLatin1String(name));
        if (!button || !button->isVisible() || !button->isEnabled())
            continue;
        measure(
            probe, qPrintable(QStringLiteral("click %1").arg(QLatin1String(name))), [&] { button->click(); },
            settled);
    }

    // A healing stroke: a region edit that the tools opened later bake first.
    measure(probe, "open healing brush", [&] { window.openTool(ToolMode::HealingBrush); }, settled);
    {
        Document *doc = engine->currentDocument();
        doc->preset.currentRegion.brushPreset.size = 30;
        const int steps = doc->history.size();
        measure(
            probe, "healing stroke", [&] { stroke(view, doc, QPointF(2400, 1400), QPointF(2640, 1440)); },
            [&] { return engine->currentDocument()->history.size() > steps && settled(); });
    }
    measure(probe, "undo", [&] { engine->undo(); }, settled);
    measure(probe, "redo", [&] { engine->redo(); }, settled);

    // Healing strokes drawn as a hand draws them: 0.7 s across 600 view pixels, a move every
    // 16 ms, with the brush the tool opened with and with a large one.
    if (engine->mode() != ToolMode::HealingBrush)
        measure(probe, "open healing brush again", [&] { window.openTool(ToolMode::HealingBrush); }, settled);
    measureUserStrokes(probe, window, view, settled);

    // Every tool opened and left as it is; the first ones bake the region edit above.
    const std::pair<const char *, int> tools[] = {
        {"crop", ToolMode::Crop},
        {"geometry", ToolMode::Geometry},
        {"spot removal", ToolMode::SpotRemoval},
        {"adjustment brush", ToolMode::AdjustmentBrush},
        {"graduated filter", ToolMode::GraduatedFilter},
        {"radial filter", ToolMode::RadialFilter},
        {"red eyes", ToolMode::RedEyes},
        {"portrait", ToolMode::Glamour},
        {"face shape", ToolMode::FacePlastic},
        {"patch", ToolMode::Patch},
        {"curves", ToolMode::Curve},
        {"vignetting", ToolMode::Vignetting},
        {"toning", ToolMode::Tone},
        {"grain", ToolMode::Grain},
        {"looks", ToolMode::Lut},
        {"text", ToolMode::Label},
        {"sun rays", ToolMode::Sunrays},
        {"denoise", ToolMode::Denoise},
        {"colouring", ToolMode::Coloring},
        {"background extraction", ToolMode::FgExtract},
    };
    // Tools named on the command line alone, when any are (for a profile of one).
    const QStringList only = bench.app.arguments().mid(1);
    for (const auto &tool : tools) {
        if (!only.isEmpty() && !only.contains(QLatin1String(tool.first)))
            continue;
        const QByteArray open = QByteArray("open ") + tool.first;
        const QByteArray close = QByteArray("leave ") + tool.first;
        measure(probe, open.constData(), [&] { window.openTool(tool.second); }, settled);
        if (engine->mode() != tool.second)
            std::printf("    (the tool did not open: mode %d)\n", engine->mode());
        // The first sliders of the tool's panel stepped, so that leaving it applies real work.
        int stepped = 0;
        for (QSlider *s : window.findChildren<QSlider *>()) {
            if (stepped == 3 || !s->isVisible() || !s->isEnabled() || s->objectName().isEmpty())
                continue;
            ++stepped;
            const int step = std::max(1, (s->maximum() - s->minimum()) / 20);
            measure(
                probe, qPrintable(QStringLiteral("  %1 %2").arg(QLatin1String(tool.first), s->objectName())),
                [&] { s->setValue(s->value() < s->maximum() - step ? s->value() + step : s->value() - step); },
                settled);
        }
        // The toning panel's texture button.
        if (auto *texture = window.findChild<QAbstractButton *>(QStringLiteral("textureButton"));
            texture && texture->isVisible())
            measure(probe, "  toning texture", [&] { texture->click(); }, settled);
        measure(probe, close.constData(), [&] { window.closeCurrMode(false); }, settled);
    }

    measure(probe, "turn 90 degrees", [&] { window.rotateImage(90); }, settled);
    measure(probe, "undo the turn", [&] { engine->undo(); }, settled);

    std::printf("memory peak %.0f MB, now %.0f MB; load %s\n", memoryMb("VmHWM"), memoryMb("VmRSS"),
                qPrintable(loadAverage()));
    return 0;
}
