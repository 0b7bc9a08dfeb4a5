// The edit state and the panels in step: the panels write their controls into an edit state when
// the engine asks, an edit state is shown in every panel, Undo / Redo / "Return to original"
// follow the history, and the two resets.
#include "shell/mainwindow.h"
#include "tools/toolset.h"

#include "engine/engine.h"
#include "panels/debugwidget.h"
#include "panels/effectswidget.h"
#include "panels/faceplasticwidget.h"
#include "panels/lutwidget.h"
#include "panels/sunrayswidget.h"
#include "gui/yesnodialog.h"
#include "panels/adjustmentbrushwidget.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/clipartwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/coloringwidget.h"
#include "panels/cropwidget.h"
#include "panels/curvewidget.h"
#include "panels/denoisewidget.h"
#include "panels/fgextractwidget.h"
#include "panels/geometrywidget.h"
#include "panels/glamourwidget.h"
#include "panels/grainwidget.h"
#include "panels/labelwidget.h"
#include "panels/patchwidget.h"
#include "panels/redeyeswidget.h"
#include "panels/spotremovalwidget.h"
#include "panels/tonewidget.h"
#include "panels/vignettingwidget.h"
#include "shell/viewcontrolpanel.h"
#include "tools/clipart.h"
#include "tools/facepicker.h"
#include "tools/label.h"

#include "ui_mainwindow.h"

#include <algorithm>
#include <cmath>

namespace {

// |a - b| x 1e12 <= min(|a|, |b|).
bool nearlyEqual(double a, double b)
{
    // The tolerance is relative to the smaller magnitude, so it is very tight: for 4000 against
    // 4000.0000001 the left side is about 1e5, far above 4000, and the two differ. Two zeros
    // match, as 0 <= 0, but a zero matches no other value, because the right side is then 0 while
    // the left is positive.
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

bool sameRect(const QRectF &a, const QRectF &b)
{
    return nearlyEqual(a.x(), b.x()) && nearlyEqual(a.y(), b.y()) && nearlyEqual(a.width(), b.width())
        && nearlyEqual(a.height(), b.height());
}

// Runs `show` on the panel with its signals blocked.
template <typename Panel, typename Show>
void quietly(Panel *panel, Show show)
{
    // The earlier state is put back rather than a plain false, so a panel that was already blocked
    // stays blocked. Blocking covers the signals of the panel object itself; its child controls
    // still emit and the panel's own slots still run.
    const bool blocked = panel->blockSignals(true);
    show(panel);
    panel->blockSignals(blocked);
}

} // namespace

// Fills the caller's preset in place. The first group of panels writes in whatever mode the window
// is, while a tool's panel writes when its mode is the engine's current one, so the controls of an
// inactive tool cannot overwrite values in the preset.
void MainWindow::readPreset(Preset &preset)
{
    Engine *engine = Engine::instance();
    debugWidget->applyToPreset(preset);
    colorCorrectionWidget->readPreset(preset);
    cropWidget->readPreset(preset);
    geometryWidget->readPreset(preset);
    vignettingWidget->readPreset(preset);
    grainWidget->readPreset(preset);
    curveWidget->readPreset(preset);
    toneWidget->readPreset(preset);
    lutWidget->readPreset(preset);
    sunraysWidget->readPreset(preset);
    clipartWidget->readPreset(preset);
    labelWidget->readPreset(preset);
    denoiseWidget->readPreset(preset);

    preset.mode = engine->mode();
    switch (preset.mode) {
    case ToolMode::SpotRemoval:
        spotRemovalWidget->readPreset(preset);
        break;
    case ToolMode::HealingBrush:
        healingBrushWidget->readPreset(preset);
        break;
    case ToolMode::AdjustmentBrush:
        adjustmentBrushWidget->readPreset(preset);
        break;
    case ToolMode::GraduatedFilter:
        graduatedFilterWidget->readPreset(preset);
        break;
    case ToolMode::RadialFilter:
        radialFilterWidget->readPreset(preset);
        break;
    case ToolMode::Glamour:
        glamourWidget->readPreset(preset);
        break;
    case ToolMode::FacePlastic:
        facePlasticWidget->readPreset(preset);
        break;
    case ToolMode::RedEyes:
        redEyesWidget->readPreset(preset);
        break;
    case ToolMode::FgExtract:
        fgExtractWidget->readPreset(preset);
        break;
    default:
        // The patch and colouring panels have nothing of their own to write.
        break;
    }

    // Without a document the panels have still written their values; just this renewal of the
    // before state and the button check are skipped.
    if (Document *doc = engine->currentDocument()) {
        doc->beforePreset = doc->initialPreset;
        checkResetButton();
    }
}

// The parameter is a copy, so a caller may pass the document's own preset or an entry of its
// history. Without a document nothing is stored and no panel changes.
void MainWindow::setPreset(Preset preset)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // Stored before the panels are filled, so code that reads the document while a panel updates
    // already finds the new state.
    doc->preset = preset;
    Preset &state = doc->preset;

    // With its signals blocked, a panel that takes over values does not announce them to the rest
    // of the window as a fresh edit.
    quietly(colorCorrectionWidget, [&](ColorCorrectionWidget *p) { p->setPreset(state); });
    quietly(cropWidget, [&](CropWidget *p) { p->setPreset(state); });
    quietly(geometryWidget, [&](GeometryWidget *p) { p->setPreset(state); });
    quietly(fgExtractWidget, [&](FgExtractWidget *p) { p->setPreset(state); });
    quietly(denoiseWidget, [&](DenoiseWidget *p) { p->setPreset(state); });
    quietly(vignettingWidget, [&](VignettingWidget *p) { p->setPreset(state); });
    quietly(grainWidget, [&](GrainWidget *p) { p->setPreset(state); });
    quietly(curveWidget, [&](CurveWidget *p) { p->setPreset(state); });
    quietly(toneWidget, [&](ToneWidget *p) { p->setPreset(state); });
    quietly(lutWidget, [&](LutWidget *p) { p->setPreset(state); });
    quietly(sunraysWidget, [&](SunraysWidget *p) { p->setPreset(state); });
    quietly(clipartWidget, [&](ClipartWidget *p) { p->setPreset(state); });
    quietly(labelWidget, [&](LabelWidget *p) { p->setPreset(state.currentLabel); });
    // Portrait values: the selected face, or face 0 while every face is edited together.
    const int face = std::max(0, toolSet->facePicker()->selectedFace());
    // The list can be shorter than the index: with no portrait values, face 0 fails the test
    // against size 0 and the portrait panel keeps what it shows.
    if (face < state.glamourPresets.size()) {
        const GlamourPreset values = state.glamourPresets.at(face);
        quietly(glamourWidget, [&](GlamourWidget *p) { p->setValues(values); });
    }
    quietly(facePlasticWidget, [&](FacePlasticWidget *p) { p->loadFaceValues(state); });
    quietly(redEyesWidget, [&](RedEyesWidget *p) { p->setPreset(state); });

    // The engine's current mode picks the panel, not the mode stored in the preset, which may
    // differ when another state is brought in.
    switch (engine->mode()) {
    case ToolMode::AdjustmentBrush:
        adjustmentBrushWidget->setRegion(state.currentRegion);
        break;
    case ToolMode::GraduatedFilter:
        graduatedFilterWidget->setRegion(state.currentRegion);
        break;
    case ToolMode::RadialFilter:
        radialFilterWidget->setRegion(state.currentRegion);
        break;
    default:
        // Spot removal, healing brush, patch and colouring show nothing of the region.
        break;
    }
    checkResetButton();
}

// Enables both reset controls when the document differs from its initial state. Once regions or a
// transform are baked, the presets are not compared at all and the answer stays true.
void MainWindow::checkResetButton()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    bool changed = true;
    if (!engine->regionsBaked && !engine->transformBaked) {
        Preset &state = doc->preset;
        // The live preset is altered for the comparison and restored right after it, so no early
        // return may come in between. With a 4000 x 3000 image, a crop of (0, 0, 4000, 3000) is
        // replaced by the initial rectangle and cannot count as a change, while (0, 0, 3999, 3000)
        // stays in the comparison.
        const CropPreset kept = state.cropPreset;
        const QRectF image(QPointF(0, 0), QSizeF(state.mainImg.size()));
        const QRectF crop = state.cropPreset.rect;
        // A crop of the whole image, or none at all, is no change.
        if (sameRect(crop, image) || (crop.width() == 0 && crop.height() == 0))
            state.cropPreset.rect = doc->initialPreset.cropPreset.rect;
        changed = !state.isEqual(doc->initialPreset, false, true, false);
        state.cropPreset = kept;
    }
    ui->viewControlPanel->setResetEnabled(changed);
    ui->actionReturn_to_original->setEnabled(changed);
}

void MainWindow::checkHistoryButtons()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc) {
        // Without a photo there is no history to step through and nothing to reset.
        for (QAction *action : {ui->actionUndo, ui->actionRedo, ui->actionReturn_to_original})
            action->setEnabled(false);
        ui->viewControlPanel->setUndoEnabled(false);
        ui->viewControlPanel->setRedoEnabled(false);
        ui->viewControlPanel->setResetEnabled(false);
        return;
    }
    // historyPos is the index of the state in use: with 3 entries, position 0 allows redo alone, 1
    // allows both, and 2, the last, allows undo alone.
    const bool undo = doc->historyPos > 0;
    const bool redo = doc->historyPos != doc->history.size() - 1;
    ui->actionUndo->setEnabled(undo);
    ui->viewControlPanel->setUndoEnabled(undo);
    ui->actionRedo->setEnabled(redo);
    ui->viewControlPanel->setRedoEnabled(redo);
    checkLabelButtons();
    checkResetButton();
}

void MainWindow::resetPreset()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // The selections go before the state is replaced, so that none outlives the label or clipart
    // it was made on.
    toolSet->label()->resetSelection();
    toolSet->clipart()->resetSelection();
    // The panels are filled from a separate copy, so one that changes the document while taking
    // its values does not alter what the next ones receive. Unlike in setPreset, their signals are
    // not blocked here.
    Preset copy = doc->initialPreset;
    doc->preset = copy;

    colorCorrectionWidget->setPreset(copy);
    cropWidget->setPreset(copy);
    fgExtractWidget->setPreset(copy);
    denoiseWidget->setPreset(copy);
    geometryWidget->setPreset(copy);
    vignettingWidget->setPreset(copy);
    grainWidget->setPreset(copy);
    curveWidget->setPreset(copy);
    toneWidget->setPreset(copy);
    lutWidget->setPreset(copy);
    sunraysWidget->setPreset(copy);
    clipartWidget->setPreset(copy);
    // The portrait panels get default-constructed values, not those of a face in the restored
    // state.
    glamourWidget->setValues(GlamourPreset());
    facePlasticWidget->setValues(GlamourPreset());
    labelWidget->setPreset(copy.currentLabel);
    checkResetButton();
}

void MainWindow::reset()
{
    YesNoDialog dialog(this);
    dialog.setWindowTitle(windowTitle());
    dialog.setText(tr("Reset all changes?"));
    dialog.exec();
    // Fetched after the dialog has closed, because exec() runs an event loop in which the current
    // document can change.
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (dialog.answer != 1 || !doc)
        return;
    // The open tool is closed before the state is replaced, so whatever its closing writes into
    // the document's preset is overwritten by the initial state.
    closeCurrMode(false);
    resetPreset();
    engine->resetTools();
    colorCorrectionWidget->basicCorrectionWidget()->hideAutoControls();
    // Fetched again, since closing the mode and resetting the tools run code that may have changed
    // the current document.
    doc = engine->currentDocument();
    if (!doc)
        return;
    const QRectF image(QPointF(0, 0), QSizeF(doc->preset.mainImg.size()));
    // A tenth of the photo's height on screen, turned back into image pixels: a photo drawn 600
    // view pixels high at scale 0.25 gives 0.1 * 600 / 0.25 = 240.
    labelWidget->setTextSize(int(0.1 * doc->mainTransform.mapRect(image).height() / doc->viewScale));
    checkResetButton();
    // The effects panel keeps its own copies of the state. Both are renewed, or it would go on
    // working from the edits that were just dropped.
    if (engine->mode() == ToolMode::Effects) {
        effectsWidget->backup = doc->preset;
        effectsWidget->strengthBase = doc->preset;
    }
}
