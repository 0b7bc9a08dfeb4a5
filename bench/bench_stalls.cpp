// The window's controls on a 5120 x 2880 JPEG (CPU view, offscreen), one after the other as a
// user meets them: how long the GUI thread is held at most by each (a 5 ms timer records its
// latest tick) and how long it takes until the view shows its result. Opening the photo, slider
// edits, the colour panel's automatic corrections and colour modes, the view's zoom and
// before/after buttons, a healing stroke, undo and redo, healing strokes drawn at a hand's pace,
// every tool opened, the first sliders of its panel stepped (and toning's texture), and left (with
// the bakes that entering a tool does), a turned square crop applied, a patch selection moved and
// let go, the view's buttons, a pan and a slider with the patch in, the turn by 90 degrees and its
// undo. The memory at each step and the peak close it.
// Goal: no hold above 200 ms. Arguments name the only tools to open ("denoise" "sun rays").

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMap>
#include <QSet>
#include <QDir>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "app/globals.h"
#include "engine/engine.h"
#include "panels/cropwidget.h"
#include "presets/packedpicture.h"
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

    // The crop as a user applies a turned square: Square picked in the list, the Rotate slider
    // dragged, Apply; then a patch selection drawn, dragged elsewhere and let go.
    if (only.isEmpty() || only.contains(QLatin1String("crop apply"))) {
        measure(probe, "open crop again", [&] { window.openTool(ToolMode::Crop); }, settled);
        auto *panel = window.findChild<CropWidget *>();
        auto *list = panel ? panel->findChild<QListWidget *>(QStringLiteral("cropListWidget")) : nullptr;
        QListWidgetItem *square = nullptr;
        for (const CropRatio &entry : panel ? panel->ratios() : QVector<CropRatio>())
            if (entry.width == 1 && entry.height == 1 && !entry.vertical && entry.item)
                square = entry.item;
        auto *rotate = panel ? panel->findChild<QSlider *>(QStringLiteral("rotateSlider")) : nullptr;
        auto *apply = panel ? panel->findChild<QAbstractButton *>(QStringLiteral("completeButton")) : nullptr;
        if (!list || !square || !rotate || !apply) {
            std::printf("    (no crop panel, Square entry, rotate slider or Apply)\n");
        } else {
            list->scrollToItem(square);
            measure(
                probe, "  crop Square",
                [&] {
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                      list->visualItemRect(square).center());
                },
                settled);
            // A drag of the handle: the slider held down, stepped, let go.
            measure(
                probe, "  crop drag Rotate",
                [&] {
                    rotate->setSliderDown(true);
                    for (int i = 1; i <= 8; ++i) {
                        rotate->setValue(rotate->value() + 8);
                        QCoreApplication::processEvents();
                    }
                    rotate->setSliderDown(false);
                },
                settled);
            measure(probe, "  crop Apply after a rotation", [&] { apply->click(); }, settled);
        }
    }
    if (only.isEmpty() || only.contains(QLatin1String("patch release"))) {
        measure(probe, "open patch again", [&] { window.openTool(ToolMode::Patch); }, settled);
        Document *doc = engine->currentDocument();
        const QSize size = doc->preset.mainImg.size();
        const auto at = [&](double fx, double fy) {
            return doc->mainTransform.map(QPointF(size.width() * fx, size.height() * fy)).toPoint();
        };
        const auto move = [&](const QPoint &p) {
            QMouseEvent event(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
            QCoreApplication::processEvents();
        };
        // The selection: a tenth of the photo each way, drawn round with the button held.
        const QPoint corners[] = {at(0.3, 0.3), at(0.4, 0.3), at(0.4, 0.4), at(0.3, 0.4)};
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, corners[0]);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j)
                move(corners[i - 1] + (corners[i % 4] - corners[i - 1]) * j / 4);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, corners[0]);
        renderer->waitForRender();
        QTest::qWait(300);
        // Picked up inside and dragged across the photo, then let go: the patch is made there.
        const int steps = doc->history.size();
        const QPoint from = at(0.35, 0.35);
        const QPoint to = at(0.6, 0.45);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        measure(probe, "  patch drag a selection, first move", [&] { move(from + (to - from) / 8); }, settled);
        measure(
            probe, "  patch drag, 7 moves more",
            [&] {
                for (int j = 2; j <= 8; ++j)
                    move(from + (to - from) * j / 8);
            },
            settled);
        measure(
            probe, "  patch release a moved selection",
            [&] { QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to); },
            [&] { return engine->currentDocument()->history.size() > steps && settled(); });
        measure(probe, "leave patch again", [&] { window.closeCurrMode(false); }, settled);

        // The patch stays drawn over the photo: the view's buttons, a pan as the window's input
        // makes it and a slider step show the picture with it again.
        for (const char *name : {"view100Button", "zoomOutButton", "fitInViewButton"}) {
            if (qstrcmp(name, "zoomOutButton") == 0) {
                measure(
                    probe, "with a patch: pan, 10 moves of 30 px",
                    [&] {
                        for (int i = 0; i < 10; ++i) {
                            engine->addPos(QPointF(30, 20) / double(engine->currentDocument()->viewScale), true);
                            QCoreApplication::processEvents();
                        }
                    },
                    settled);
            }
            auto *button = window.findChild<QAbstractButton *>(QLatin1String(name));
            if (!button || !button->isVisible() || !button->isEnabled())
                continue;
            measure(
                probe, qPrintable(QStringLiteral("with a patch: click %1").arg(QLatin1String(name))),
                [&] { button->click(); }, settled);
        }
        if (QSlider *s = slider(&window, "BasicCorrectionWidget", "exposureSlider"))
            measure(probe, "with a patch: slider exposure +20", [&] { s->setValue(s->value() + 20); }, settled);
    }

    measure(probe, "turn 90 degrees", [&] { window.rotateImage(90); }, settled);
    measure(probe, "undo the turn", [&] { engine->undo(); }, settled);

    std::printf("memory peak %.0f MB, now %.0f MB; load %s\n", memoryMb("VmHWM"), memoryMb("VmRSS"),
                qPrintable(loadAverage()));
    // BENCH_MEMORY=1: the large pictures the document holds, and where.
    if (qEnvironmentVariableIsSet("BENCH_MEMORY")) {
        Document *doc = engine->currentDocument();
        QMap<qint64, QStringList> holders;
        QMap<qint64, double> sizes;
        const char *names[] = {"cropped", "mainFile", "origin", "source", "coloring", "main"};
        const auto note = [&](const QImage &image, const QString &where) {
            if (image.sizeInBytes() < (8 << 20))
                return;
            holders[image.cacheKey()].append(where);
            sizes[image.cacheKey()] = image.sizeInBytes() / 1048576.0;
        };
        const auto notePreset = [&](const Preset &preset, const QString &where) {
            for (int i = 0; i < PackedPictures::Count; ++i)
                note(preset.*PackedPictures::fields()[size_t(i)], where + "." + names[i]);
        };
        QSet<const PackedPicture *> packed;
        double packedMb = 0;
        for (int e = 0; e < doc->history.size(); ++e) {
            notePreset(doc->history.at(e), QStringLiteral("history[%1]").arg(e));
            for (QImage Preset::*field : PackedPictures::fields())
                if (auto picture = PackedPictures::packedOf(doc->history.at(e).*field); picture && !packed.contains(picture.get())) {
                    packed.insert(picture.get());
                    packedMb += picture->bytes() / 1048576.0;
                }
        }
        notePreset(doc->preset, "preset");
        notePreset(doc->initialPreset, "initial");
        notePreset(doc->beforePreset, "before");
        for (int i = 0; i < int(doc->images.size()); ++i)
            note(doc->images[size_t(i)], QStringLiteral("images[%1]").arg(i));
        double whole = 0;
        for (auto it = holders.cbegin(); it != holders.cend(); ++it) {
            whole += sizes[it.key()];
            std::printf("  %5.0f MB held by %s\n", sizes[it.key()], qPrintable(it.value().join(' ')));
        }
        std::printf("  %d history steps at %d; %.0f MB of whole pictures above, %d packed pictures in %.0f MB\n",
                    int(doc->history.size()), doc->historyPos, whole, int(packed.size()), packedMb);
    }
    return 0;
}
