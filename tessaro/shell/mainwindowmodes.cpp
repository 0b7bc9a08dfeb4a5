// Switching between tool pages: the mode bar's groups, the hub pages' tool buttons, the tools'
// completion and cancel handlers and the mode slots the menus, the search and the engine reach.
// Every page switch goes with Engine::setMode; a page is always chosen by its widget.
#include "shell/mainwindow.h"
#include "tools/toolset.h"

#include "app/appconfig.h"
#include "engine/engine.h"
#include "gpu/glwidget.h"
#include "panels/effectswidget.h"
#include "panels/faceplasticwidget.h"
#include "gui/helplink.h"
#include "panels/histogramwidget.h"
#include "panels/lutwidget.h"
#include "gui/popupwidget.h"
#include "gui/popupwidgetarrow.h"
#include "panels/sunrayswidget.h"
#include "notices/noticescheduler.h"
#include "app/siteaddress.h"
#include "shell/tutorialwidget.h"
#include "panels/adjustmentbrushwidget.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/clipartwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/coloringwidget.h"
#include "panels/compositionwidget.h"
#include "panels/cropwidget.h"
#include "panels/curvewidget.h"
#include "panels/decorwidget.h"
#include "panels/denoisewidget.h"
#include "panels/effectsmenuwidget.h"
#include "panels/fgextractwidget.h"
#include "panels/geometrywidget.h"
#include "panels/glamourwidget.h"
#include "panels/grainwidget.h"
#include "panels/labelwidget.h"
#include "panels/patchwidget.h"
#include "panels/redeyeswidget.h"
#include "panels/retouchwidget.h"
#include "panels/spotremovalwidget.h"
#include "panels/tonewidget.h"
#include "panels/vignettingwidget.h"
#include "gpu/cpuview.h"
#include "shell/modepanel.h"
#include "shell/preferenceswidget.h"
#include "tools/crop.h"
#include "tools/denoise.h"
#include "tools/facepicker.h"
#include "tools/fgextracttool.h"
#include "render/geometrycorrection.h"
#include "tools/geometry.h"
#include "tools/label.h"
#include "tools/patch.h"
#include "render/rays.h"
#include "tools/sunrays.h"

#include "ui_mainwindow.h"

#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QAbstractSpinBox>
#include <QScrollBar>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>

namespace {

// a and b equal within a relative tolerance: |a - b| x scale <= min(|a|, |b|).
bool relativeEqual(double a, double b, double scale)
{
    // The test is relative, so zero equals only zero: 0 against 0 gives 0 <= 0, while 0 against
    // any other number fails because the smaller magnitude is 0. With scale 1e5, 0.5 and 0.500001
    // are equal (0.1 <= 0.5), but 0.5 and 0.50001 are not (1 > 0.5).
    return std::fabs(a - b) * scale <= std::min(std::fabs(a), std::fabs(b));
}

// The scale 1e12 leaves room for little more than rounding of doubles: a width of 4000 may differ
// by 4e-9. A coordinate of 0 must be matched by exactly 0, which matters for image rectangles that
// start at the origin.
bool sameRect(const QRectF &a, const QRectF &b)
{
    return relativeEqual(a.x(), b.x(), 1e12) && relativeEqual(a.y(), b.y(), 1e12)
        && relativeEqual(a.width(), b.width(), 1e12) && relativeEqual(a.height(), b.height(), 1e12);
}

// Both conditions are needed: mode 1 with zero opacity counts as no texture. Completion handlers
// use the answer to decide whether toneTextureUpdate has to run after the tool.
bool usesToneTexture(const Preset &preset)
{
    return preset.tonePreset.opacity != 0 && preset.tonePreset.mode == 1;
}

// A tenth of the photo's height in image pixels: the text tool's starting size.
int textSizeFor(const Document *doc)
{
    // The image rectangle is mapped to view coordinates, and dividing by viewScale takes the zoom
    // out again. A photo that appears 600 high at scale 0.2 gives 0.1 * 600 / 0.2 = 300. mapRect
    // returns the bounding box, so under a rotation the height is that of the box. The int
    // conversion drops the fraction.
    const QRectF image(QPointF(0, 0), QSizeF(doc->preset.mainImg.size()));
    return int(0.1 * doc->mainTransform.mapRect(image).height() / doc->viewScale);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Wiring made at construction.

void MainWindow::initModeFunction()
{
    // The group buttons lead to the open...Group slots, which ask closeCurrMode before they change
    // anything. The Effects button is not connected here but in initEffectsFunction, next to the
    // catalogue's own handlers.
    ModePanel *bar = ui->modePanel;
    connect(colorCorrectionWidget, &ColorCorrectionWidget::colorizeButtonClicked, this, &MainWindow::colorizeCommand);
    connect(colorCorrectionWidget, &ColorCorrectionWidget::restoreButtonClicked, this, &MainWindow::restoreCommand);
    connect(bar, &ModePanel::improvementsButtonClicked, this, &MainWindow::openImprovementsGroup);
    connect(bar, &ModePanel::compositionButtonClicked, this, &MainWindow::openCompositionGroup);
    connect(bar, &ModePanel::retouchButtonClicked, this, &MainWindow::openRetouchGroup);
    connect(bar, &ModePanel::decorButtonClicked, this, &MainWindow::openDecorGroup);
    // The plugin button was wired with the extensions page (initPluginWidget).
    connect(bar, &ModePanel::saveButtonClicked, this, [this] { saveImageAction(); });
    connect(bar, &ModePanel::printButtonClicked, this, &MainWindow::print);
}

// Wires the Composition hub both ways: hub buttons open a tool, and the tool panels' completion
// signals return to compositionWidget with ToolMode::Composition. openTool emits these same hub
// signals, so whatever a tool needs on opening must be done in the handler connected here, not at
// the button.
void MainWindow::initCompositionFunction()
{
    Engine *engine = Engine::instance();
    CompositionWidget *hub = compositionWidget;
    connect(hub, &CompositionWidget::cropButtonClicked, this, &MainWindow::enterCrop);
    connect(hub, &CompositionWidget::geometryButtonClicked, this, &MainWindow::enterGeometry);
    connect(hub, &CompositionWidget::vignettingButtonClicked, this, [this, engine] {
        // With no photo open there is no preset to back up, so the button does nothing and neither
        // the page nor the mode changes.
        if (!engine->currentDocument())
            return;
        // Preferences stay disabled while this tool is open. The completion handler below enables
        // them again, so the two lines must be kept as a pair.
        ui->actionPreferencese->setEnabled(false);
        // The backup is taken before the page and the mode change, so it holds the preset as it
        // was before the tool was entered.
        vignettingWidget->backupPreset();
        controlLayout->setCurrentWidget(vignettingWidget);
        engine->setMode(ToolMode::Vignetting);
    });
    connect(hub, &CompositionWidget::curveButtonClicked, this, [this, engine] {
        if (!engine->currentDocument())
            return;
        curveWidget->backupPreset();
        controlLayout->setCurrentWidget(curveWidget);
        engine->setMode(ToolMode::Curve);
    });
    connect(hub, &CompositionWidget::fgExtractButtonClicked, this, &MainWindow::enterFgExtract);
    connect(hub, &CompositionWidget::denoiseButtonClicked, this, &MainWindow::enterDenoise);
    connect(hub, &CompositionWidget::lutButtonClicked, this, [this, engine] {
        Document *doc = engine->currentDocument();
        if (!doc)
            return;
        engine->prepareLutPreviews();
        // A copy of the whole preset, which the LutWidget::cancel handler hands to setPreset. It
        // has to be taken before the page opens and lets the user change anything.
        lutWidget->backup = doc->preset;
        lutWidget->resetView();
        controlLayout->setCurrentWidget(lutWidget);
        engine->setMode(ToolMode::Lut);
    });
    connect(hub, &CompositionWidget::clipartButtonClicked, this, &MainWindow::enterClipart);

    // Completions: back to the Tools page.
    connect(cropWidget, &CropWidget::completeButtonClicked, this, [this, engine] {
        Document *doc = engine->currentDocument();
        if (!doc)
            return;
        ui->actionPreferencese->setEnabled(true);
        // The crop is applied first, because the rectangle compared below must be the final one.
        toolSet->cropTool()->crop();
        const QRectF image(QPointF(0, 0), QSizeF(doc->preset.mainImg.size()));
        // Marks the photo as cropped only when the rectangle differs from the full image. For a
        // 4000 x 3000 image, (0, 0, 4000, 3000) leaves the flag alone and (100, 0, 3900, 3000)
        // sets it. The flag is never cleared here, so an earlier crop stays recorded.
        if (!sameRect(doc->preset.cropPreset.rect, image))
            doc->preset.croped = true;
        engine->setMode(ToolMode::Composition);
        // The GPU state from when the tool was opened decides two things: if the GPU was off then
        // and is off now, the geometry is marked dirty; if it was on then and is off now, gpuBack
        // below switches it on again.
        const bool wasOn = toolSet->cropTool()->gpuOnAtOpen;
        if (!AppConfig::instance().useGpu && !wasOn)
            engine->geometryDirty = true;
        ui->actionUse_GPU->setEnabled(true);
        controlLayout->setCurrentWidget(compositionWidget);
        gpuBack(wasOn);
        updateHistogramAfterTool();
        engine->fitInView(0.99f);
        // Only the cursor is reset here; passing false leaves out the extra update() of the view.
        arrowCursorOnActiveView(false);
        hideTutorialTip();
    });
    connect(geometryWidget, &GeometryWidget::completeButtonClicked, this, [this, engine] {
        Document *doc = engine->currentDocument();
        if (!doc)
            return;
        // On the CPU path the document's source is restored while the geometry tool's mode is
        // still set, before the page and the mode change.
        if (!AppConfig::instance().useGpu)
            engine->geometryCorrection()->restoreSource(doc);
        ui->actionUse_GPU->setEnabled(true);
        ui->actionPreferencese->setEnabled(true);
        controlLayout->setCurrentWidget(compositionWidget);
        engine->setMode(ToolMode::Composition);
        // The tone texture is refreshed only when the preset uses one, yet the histogram update at
        // the end runs in either case. This differs from updateHistogramAfterTool, which does one
        // or the other.
        if (usesToneTexture(doc->preset))
            engine->toneTextureUpdate(false);
        engine->fitInView(0.99f);
        hideTutorialTip();
        engine->updateHistogram();
    });
    connect(vignettingWidget, &VignettingWidget::completeButtonClicked, this, [this, engine] {
        ui->actionPreferencese->setEnabled(true);
        controlLayout->setCurrentWidget(compositionWidget);
        engine->setMode(ToolMode::Composition);
        hideTutorialTip();
    });
    connect(curveWidget, &CurveWidget::completeButtonClicked, this, [this, engine] {
        controlLayout->setCurrentWidget(compositionWidget);
        engine->setMode(ToolMode::Composition);
        hideTutorialTip();
    });
    connect(lutWidget, &LutWidget::completeButtonClicked, this, [this, engine] {
        // The loader is waited for before the mode or the page changes. The cancel handler below
        // starts with the same call, so neither way out leaves the page ahead of it.
        engine->waitLutLoader(true);
        engine->setMode(ToolMode::Composition);
        controlLayout->setCurrentWidget(compositionWidget);
    });
    connect(clipartWidget, &ClipartWidget::completeButtonClicked, this, [this, engine] {
        controlLayout->setCurrentWidget(compositionWidget);
        engine->setMode(ToolMode::Composition);
        hideTutorialTip();
        arrowCursorOnActiveView();
    });
    // Accept and cancel share this handler. The flag only decides whether denoiseUsed is set; the
    // steps that leave the tool and restore the controls run for both.
    connect(denoiseWidget, &DenoiseWidget::completeButtonClicked, this, [this, engine](bool cancel) {
        Document *doc = engine->currentDocument();
        if (!doc)
            return;
        if (!cancel)
            doc->preset.denoiseUsed = true;
        engine->setMode(ToolMode::Composition);
        engine->compactHistory();
        // setMode and compactHistory have run since the document was fetched, so the pointer is
        // read and checked again instead of being reused.
        doc = engine->currentDocument();
        if (!doc)
            return;
        // The edit state takes the denoise settings of initialPreset once the history has been
        // compacted, and the panel is then given the same preset so that its controls agree with
        // the document.
        doc->preset.denoisePreset = doc->initialPreset.denoisePreset;
        denoiseWidget->setPreset(doc->preset);
        controlLayout->setCurrentWidget(compositionWidget);
        ui->histogram->computeEnabled = true;
        // The same condition as in gpuBack, but with work to do before the GPU goes back on: the
        // GL view receives the current main image and the contrast mean is computed from
        // originImg. Calling gpuBack alone would skip both steps.
        if (!AppConfig::instance().useGpu && toolSet->denoise()->useGpu) {
            if (glWidget)
                glWidget->setImage(doc->preset.mainImg);
            doc->preset.contrast.computeMean(doc->preset.originImg);
            preferencesWidget->setGpuChecked(true);
        }
        ui->actionUse_GPU->setEnabled(true);
        ui->actionPreferencese->setEnabled(true);
        if (QWidget *view = activeView())
            view->update();
        hideTutorialTip();
        colorCorrectionWidget->basicCorrectionWidget()->hideAutoControls(false);
    });
    connect(fgExtractWidget, &FgExtractWidget::completeButtonClicked, this, &MainWindow::completeFgExtract);

    connect(lutWidget, &LutWidget::cancel, this, [this, engine] {
        engine->waitLutLoader(true);
        // History recording is off while the backup is put back and the result computed, so that
        // the cancel does not become an edit step of its own. The last line turns it on again; an
        // early return added in between would leave it off.
        engine->historyEnabled = false;
        setPreset(lutWidget->backup);
        engine->compute();
        // The cancel handlers of the Lut, Effects and Tone pages pass true as the second argument,
        // where their completion handlers leave it at its default.
        engine->setMode(ToolMode::Composition, true);
        controlLayout->setCurrentWidget(compositionWidget);
        engine->historyEnabled = true;
    });
}

// Wires the Retouch hub: its buttons lead to the enter... slots, and each tool's completion
// returns to retouchWidget. The handlers differ in what they restore afterwards: cursor, GPU
// state, zoom or face selection, according to what the tool changed on entry.
void MainWindow::initRetouchFunction()
{
    Engine *engine = Engine::instance();
    RetouchWidget *hub = retouchWidget;
    connect(hub, &RetouchWidget::spotRemovalButtonClicked, this, &MainWindow::enterSpotRemoval);
    connect(hub, &RetouchWidget::healingBrushButtonClicked, this, &MainWindow::enterHealingBrush);
    connect(hub, &RetouchWidget::adjustmentBrushButtonClicked, this, &MainWindow::enterAdjustmentBrush);
    connect(hub, &RetouchWidget::graduatedFilterButtonClicked, this, &MainWindow::enterGraduatedFilter);
    connect(hub, &RetouchWidget::radialBrushButtonClicked, this, &MainWindow::enterRadialFilter);
    connect(hub, &RetouchWidget::redEyesButtonClicked, this, &MainWindow::enterRedEyes);
    connect(hub, &RetouchWidget::patchButtonClicked, this, &MainWindow::enterPatch);
    connect(hub, &RetouchWidget::coloringButtonClicked, this, &MainWindow::enterColoring);
    connect(hub, &RetouchWidget::glamourButtonClicked, this, &MainWindow::enterGlamour);
    connect(hub, &RetouchWidget::facePlasticButtonClicked, this, &MainWindow::enterFacePlastic);
    // Portrait retouch and face reshaping open here, so their hub buttons are offered.
    for (const char *name : {"glamourButton", "facePlasticButton"})
        if (QWidget *button = hub->findChild<QWidget *>(QLatin1String(name)))
            button->show();

    // The ending shared by most retouch tools. It is captured by value in the handlers below,
    // because they run long after this function has returned and a reference to this local would
    // dangle.
    const auto backToRetouch = [this, engine] {
        engine->setMode(ToolMode::Retouch);
        controlLayout->setCurrentWidget(retouchWidget);
    };
    connect(coloringWidget, &ColoringWidget::completeButtonClicked, this, [this, engine, backToRetouch] {
        backToRetouch();
        // The colouring tool draws on the CPU view, whichever view is active.
        cpuView->setCursor(Qt::ArrowCursor);
        cpuView->update();
        // The panel remembered whether the GPU was on when the tool opened. It is switched back
        // only after the mode has left the colouring tool.
        gpuBack(coloringWidget->gpuWasOn);
        if (engine->currentDocument())
            resetNavigateHint();
        hideTutorialTip();
    });
    // Both panels are of the same class and leave in the same way, so one handler serves them. The
    // final moved(true) is the step that separates it from the brush and filter panels' handler
    // below.
    for (SpotRemovalWidget *panel : {spotRemovalWidget, healingBrushWidget}) {
        connect(panel, &SpotRemovalWidget::completeButtonClicked, this, [this, engine, backToRetouch] {
            backToRetouch();
            arrowCursorOnActiveView();
            resetNavigateHint();
            hideTutorialTip();
            engine->moved(true);
        });
    }
    // The adjustment brush, the graduated filter and the radial filter share one panel class and
    // one ending. A step added here takes effect for all three.
    for (AdjustmentBrushWidget *panel : {adjustmentBrushWidget, graduatedFilterWidget, radialFilterWidget}) {
        connect(panel, &AdjustmentBrushWidget::completeButtonClicked, this, [this, backToRetouch] {
            backToRetouch();
            arrowCursorOnActiveView();
            resetNavigateHint();
            hideTutorialTip();
        });
    }
    connect(patchWidget, &PatchWidget::completeButtonClicked, this, [this, engine] {
        // Cancel signals twice (both of its slots): the tool is left once.
        if (engine->mode() != ToolMode::Patch)
            return;
        // This change makes the check above work: the second signal finds Retouch instead of Patch
        // and returns. Without it, the GPU switch and the region reset would run twice for one
        // cancel.
        engine->setMode(ToolMode::Retouch);
        ui->actionUse_GPU->setEnabled(true);
        gpuBack(patchWidget->gpuWasOn);
        toolSet->patch()->resetRegion();
        controlLayout->setCurrentWidget(retouchWidget);
        resetNavigateHint();
        hideTutorialTip();
        engine->moved(true);
    });
    connect(redEyesWidget, &RedEyesWidget::completeButtonClicked, this, [this, engine, backToRetouch] {
        if (!engine->currentDocument())
            return;
        backToRetouch();
        arrowCursorOnActiveView();
        resetNavigateHint();
        // The zoom is put back only if the view still has the scale the tool set; see
        // restoreToolZoom. The panel holds the three values from the moment the tool was opened.
        restoreToolZoom(redEyesWidget->scaleBeforeZoom, redEyesWidget->scaleAfterZoom,
                        redEyesWidget->scrollBarsHidden);
        hideTutorialTip();
    });
    connect(glamourWidget, &GlamourWidget::completeButtonClicked, this, [this, engine, backToRetouch] {
        if (!engine->currentDocument())
            return;
        backToRetouch();
        toolSet->facePicker()->resetSelection();
        // The same three values as for red eyes, under other field names: the scale to return to,
        // the scale the tool set, and whether the scroll bars are to be hidden again. The face
        // plastic panel uses yet another set of names, so keep the argument order in mind.
        restoreToolZoom(glamourWidget->scaleBefore, glamourWidget->scaleZoomed, glamourWidget->wasFitted);
        hideTutorialTip();
    });
    connect(facePlasticWidget, &FacePlasticWidget::completeButtonClicked, this, [this, engine, backToRetouch] {
        if (!engine->currentDocument())
            return;
        backToRetouch();
        toolSet->facePicker()->resetSelection();
        restoreToolZoom(facePlasticWidget->returnScale, facePlasticWidget->fittedScale,
                        facePlasticWidget->hideScrollBarsOnReturn);
        hideTutorialTip();
    });
}

// Wires two levels of pages. The effects catalogue is left towards the colour correction page,
// while tone, grain and sunrays are left towards effectsMenuWidget with ToolMode::EffectsMenu.
void MainWindow::initEffectsFunction()
{
    Engine *engine = Engine::instance();
    connect(ui->modePanel, &ModePanel::effectsButtonClicked, this, &MainWindow::openEffectsGroup);
    connect(effectsWidget, &EffectsWidget::completeButtonClicked, this, [this, engine] {
        engine->setMode(ToolMode::ColorCorrection);
        controlLayout->setCurrentWidget(colorCorrectionWidget);
        categoryPopup->hideAfter(0);
        // Runs last, when mode and page are already those of colour correction. The closeCurrMode
        // call inside it therefore no longer meets the Effects mode, and the click on the
        // Improvements button brings the mode bar into line.
        modeColorCorrectionActivate();
    });
    connect(effectsWidget, &EffectsWidget::cancel, this, [this, engine] {
        // The preset goes back first, because prepare(), the tone texture update and moved(true)
        // all work on the document's current preset and would otherwise still use the cancelled
        // effect.
        setPreset(effectsWidget->backup);
        if (Document *doc = engine->currentDocument())
            doc->preset.prepare();
        engine->toneTextureUpdate(false);
        engine->moved(true);
        engine->setMode(ToolMode::ColorCorrection, true);
        controlLayout->setCurrentWidget(colorCorrectionWidget);
        modeColorCorrectionActivate();
    });

    EffectsMenuWidget *hub = effectsMenuWidget;
    // The page's only visible button opens the catalogue, as the mode bar's Effects button does.
    connect(hub, &EffectsMenuWidget::effectsButtonClicked, this, &MainWindow::openEffectsGroup);
    connect(hub, &EffectsMenuWidget::toneButtonClicked, this, [this, engine] {
        Document *doc = engine->currentDocument();
        if (!doc)
            return;
        engine->toneTexturesSet();
        // Taken before the page opens; the ToneWidget::cancel handler puts this copy back.
        toneWidget->backup = doc->preset;
        controlLayout->setCurrentWidget(toneWidget);
        engine->setMode(ToolMode::Tone);
    });
    connect(hub, &EffectsMenuWidget::grainButtonClicked, this, [this, engine] {
        if (!engine->currentDocument())
            return;
        grainWidget->backupPreset();
        controlLayout->setCurrentWidget(grainWidget);
        engine->setMode(ToolMode::Grain);
    });
    connect(hub, &EffectsMenuWidget::sunraysButtonClicked, this, &MainWindow::enterSunrays);

    connect(toneWidget, &ToneWidget::completeButtonClicked, this, [this, engine] {
        engine->setMode(ToolMode::EffectsMenu);
        controlLayout->setCurrentWidget(effectsMenuWidget);
    });
    connect(toneWidget, &ToneWidget::cancel, this, [this, engine] {
        // As in the Lut cancel, history is off for the whole restore and must be turned on again
        // on every way out of this handler.
        engine->historyEnabled = false;
        setPreset(toneWidget->backup);
        engine->toneTextureUpdate(false);
        engine->moved(true);
        engine->setMode(ToolMode::EffectsMenu, true);
        controlLayout->setCurrentWidget(effectsMenuWidget);
        engine->historyEnabled = true;
    });
    connect(grainWidget, &GrainWidget::completeButtonClicked, this, [this, engine] {
        controlLayout->setCurrentWidget(effectsMenuWidget);
        engine->setMode(ToolMode::EffectsMenu);
        hideTutorialTip();
    });
    connect(sunraysWidget, &SunraysWidget::completeButtonClicked, this, [this, engine] {
        Document *doc = engine->currentDocument();
        if (!doc)
            return;
        arrowCursorOnActiveView();
        // The full rays are computed before the GPU is switched back and the mode changes; the
        // closing compute() then runs with both already settled.
        engine->computeFullRays(doc);
        ui->actionUse_GPU->setEnabled(true);
        gpuBack(sunraysWidget->gpuWasEnabled);
        controlLayout->setCurrentWidget(effectsMenuWidget);
        engine->setMode(ToolMode::EffectsMenu);
        hideTutorialTip();
        if (navigatePopup)
            navigatePopup->hideAfter(0);
        engine->compute();
    });
    engine->startToneTexturesLoader();
}

void MainWindow::initDecorFunction()
{
    Engine *engine = Engine::instance();
    connect(decorWidget, &DecorWidget::labelButtonClicked, this, [this, engine] {
        // A false result means the current tool is to stay open, so the help link, the page and
        // the mode are all left as they are.
        if (!closeCurrMode(true))
            return;
        // The site address fills %1 and the campaign text is appended after arg() has run, so a
        // percent sign in the campaign cannot be taken for a placeholder.
        if (engine->currentDocument())
            emit labelWidget->setQuestionLink(tr("%1/help/text.php?utm_source=help&utm_medium=headers").arg(Sites::address(Sites::Site::Product))
                                              + engine->utmCampaign());
        enterLabelTool();
    });
    // Completion returns to the Decor hub page, although the mode bar's Decor button skips that
    // page and opens the text tool directly.
    connect(labelWidget, &LabelWidget::completeButtonClicked, this, [this, engine] {
        controlLayout->setCurrentWidget(decorWidget);
        engine->setMode(ToolMode::Decor);
    });
    // Sets the delete button's first state. As long as no document is open, checkLabelButtons
    // disables it.
    checkLabelButtons();
}

// ---------------------------------------------------------------------------------------------
// Group pages.

void MainWindow::openImprovementsGroup()
{
    // Each group slot asks first and acts after: if closeCurrMode returns false, neither page nor
    // mode has been touched. The page and the mode must be changed together, or the engine and the
    // visible panel would disagree.
    if (!closeCurrMode(true))
        return;
    controlLayout->setCurrentWidget(colorCorrectionWidget);
    Engine::instance()->setMode(ToolMode::ColorCorrection);
}

// No document is required here: the hub page opens without a photo, and the tool buttons on it
// check for one themselves where they need it.
void MainWindow::openCompositionGroup()
{
    if (!closeCurrMode(true))
        return;
    controlLayout->setCurrentWidget(compositionWidget);
    Engine::instance()->setMode(ToolMode::Composition);
}

void MainWindow::openRetouchGroup()
{
    if (!closeCurrMode(true))
        return;
    controlLayout->setCurrentWidget(retouchWidget);
    Engine::instance()->setMode(ToolMode::Retouch);
}

// Goes straight to the text tool and does not show decorWidget, which appears only when the text
// tool is completed.
void MainWindow::openDecorGroup()
{
    if (!closeCurrMode(true))
        return;
    enterLabelTool();
}

// Does not call closeCurrMode itself; both callers have done so before. The page opens even
// without a document, in which case only the preparation of the label state is left out.
void MainWindow::enterLabelTool()
{
    Engine *engine = Engine::instance();
    if (Document *doc = engine->currentDocument()) {
        engine->labelPresetSet();
        // The selection is cleared and, to match, the delete button is disabled below, since there
        // is no selected label to delete on entry.
        toolSet->label()->resetSelection();
        labelWidget->onShow();
        labelWidget->setTextSize(textSizeFor(doc));
        labelWidget->setDeleteButtonEnabled(false);
    }
    controlLayout->setCurrentWidget(labelWidget);
    engine->setMode(ToolMode::Label);
}

// Serves both the mode bar's Effects button and the button on the effects menu page. Unlike the
// other group slots it needs a document, because the previews and both preset copies are made from
// it.
void MainWindow::openEffectsGroup()
{
    if (!closeCurrMode(true))
        return;
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // Previews are made again only when needed. If the page is left and reopened with an unchanged
    // preset, comparePreset still matches and the existing list is kept; after an edit in another
    // tool, or with an empty list, they are rebuilt. Nothing is rebuilt while the mode is already
    // Effects.
    if (engine->mode() != ToolMode::Effects
        && (!effectsWidget->comparePreset.isEqual(doc->preset) || effectsWidget->isListEmpty()))
        engine->prepareEffectPreviews();
    // Read again because preparing the previews may have taken time and the current document may
    // no longer be there.
    doc = engine->currentDocument();
    if (!doc)
        return;
    colorCorrectionWidget->basicCorrectionWidget()->hideAutoControls(false);
    // Two copies with different uses: comparePreset decides at the next opening whether the
    // previews are still valid, and backup is what the cancel handler restores.
    effectsWidget->comparePreset = doc->preset;
    effectsWidget->backup = doc->preset;
    controlLayout->setCurrentWidget(effectsWidget);
    effectsWidget->resetView();
    // The category popup would compete with the tutorial panel, so it is shown only when that
    // panel is hidden. Completing the page calls hideAfter(0), which takes it down before its time
    // has run out.
    if (!isTutorialPanelVisible()) {
        categoryPopup->showNear(effectsWidget->categoryBox(), 0);
        categoryPopup->hideAfter(10000);
    }
    engine->setMode(ToolMode::Effects);
}

// ---------------------------------------------------------------------------------------------
// The clipart menu's two entries.

void MainWindow::enterClipartFromFile()
{
    Engine *engine = Engine::instance();
    clipartWidget->enterTool();
    // The mode is remembered because it changes before the user has picked an image. If
    // openCustomImage returns false, only the mode has to go back; the page has not been switched
    // yet, so the old one is still in view.
    const int previous = engine->mode();
    engine->setMode(ToolMode::Clipart);
    if (clipartWidget->openCustomImage())
        controlLayout->setCurrentWidget(clipartWidget);
    else
        engine->setMode(previous);
}

void MainWindow::enterClipartFromCatalog()
{
    // Nothing can be declined on this way in, so the previous mode need not be kept and the page
    // follows the mode at once.
    clipartWidget->enterTool();
    Engine::instance()->setMode(ToolMode::Clipart);
    controlLayout->setCurrentWidget(clipartWidget);
}

// ---------------------------------------------------------------------------------------------
// Steps shared by the completion handlers.

QWidget *MainWindow::activeView() const
{
    // The result can be null, so callers must check it before use, as arrowCursorOnActiveView
    // does.
    return toolSet->views().activeWidget();
}

void MainWindow::arrowCursorOnActiveView(bool repaint)
{
    QWidget *view = activeView();
    if (!view)
        return;
    view->setCursor(Qt::ArrowCursor);
    if (repaint)
        view->update();
}

void MainWindow::resetNavigateHint()
{
    // The popup may not exist. Clearing shownOnce together with hiding it lets the hint appear
    // again for the next tool; hiding alone would leave it marked as shown.
    if (!navigatePopup)
        return;
    navigatePopup->shownOnce = false;
    navigatePopup->hideAfter(0);
}

void MainWindow::hideTutorialTip()
{
    if (tutorialWidget)
        tutorialWidget->hide();
}

// wasOn is the GPU state a tool stored when it was opened. Only the pair "off now, on then" acts:
// a GPU that is already on needs nothing, and one that the user had off before the tool stays off.
// The switch goes through the preferences checkbox, so the setting and its control stay together.
void MainWindow::gpuBack(bool wasOn)
{
    if (!AppConfig::instance().useGpu && wasOn)
        preferencesWidget->setGpuChecked(true);
}

void MainWindow::updateHistogramAfterTool()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    // One or the other, not both: a preset with a tone texture gets toneTextureUpdate, and any
    // other case, including no document, gets a plain histogram update.
    if (doc && usesToneTexture(doc->preset))
        engine->toneTextureUpdate(false);
    else
        engine->updateHistogram();
}

void MainWindow::restoreToolZoom(float scaleBefore, float scaleZoomed, bool wasFitted)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    // The zoom goes back only if the user has not changed it inside the tool. With 0.5 before and
    // 2.0 set by the tool, a view at 2.0 returns to 0.5, while a view at 2.2 is kept because 0.2 *
    // 1e5 is far above 2.0. The scale 1e5 is much looser than in sameRect since the stored scales
    // are floats, with about seven significant digits.
    if (!doc || !relativeEqual(doc->viewScale, scaleZoomed, 1e5))
        return;
    engine->setScale(scaleBefore);
    // The scroll bars are hidden only along with a restored scale. After the early return above
    // they stay as the user's own zoom needs them.
    if (wasFitted) {
        ui->verticalViewScrollBar->hide();
        ui->horizontalViewScrollBar->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// The background extraction's own completion.

void MainWindow::completeFgExtract(bool cancel)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    FgExtract *tool = toolSet->fgExtract();
    // The result is rendered for accept and cancel alike, and while the tool's mode is still set;
    // cancel only keeps fgExtractUsed from being set.
    tool->renderResult(false);
    if (!cancel)
        doc->preset.fgExtractUsed = true;
    engine->setMode(ToolMode::Composition, true);
    engine->syncFgExtractHistory();
    // Fetched again after the mode change and the history sync, for the same reason as in the
    // denoise completion: the earlier pointer may no longer be the current document.
    doc = engine->currentDocument();
    if (!doc)
        return;
    // The extraction baked into the photo is the document's; the edit state takes it whole.
    doc->preset.fgExtractPreset = doc->initialPreset.fgExtractPreset;
    controlLayout->setCurrentWidget(compositionWidget);
    ui->histogram->computeEnabled = true;
    // Follows the denoise completion: the GL view gets the new image and the contrast mean is
    // computed before the GPU is switched on, so that it does not start from the image of before
    // the extraction.
    if (!AppConfig::instance().useGpu && tool->gpuWasOn) {
        if (glWidget)
            glWidget->setImage(doc->preset.mainImg);
        doc->preset.contrast.computeMean(doc->preset.originImg);
        preferencesWidget->setGpuChecked(true);
    }
    ui->actionUse_GPU->setEnabled(true);
    ui->actionPreferencese->setEnabled(true);
    engine->fitInView(0.99f);
    arrowCursorOnActiveView();
    hideTutorialTip();
}

// ---------------------------------------------------------------------------------------------
// Opening a tool: leave the open tool, press the group button, open the tool. The engine, the
// search, the menus and the tour all come through openTool.

void MainWindow::openTool(int mode)
{
    using Slot = void (MainWindow::*)();
    // Pages with a slot of their own.
    static const QHash<int, Slot> pages = {
        {ToolMode::ColorCorrection, &MainWindow::modeColorCorrectionActivate},
        {ToolRequest::BasicTab, &MainWindow::modeCCBasicActivate},
        {ToolRequest::ColorTab, &MainWindow::modeCCColorActivate},
        {ToolRequest::SharpnessTab, &MainWindow::modeCCSharpnessActivate},
        {ToolRequest::ResizeAndSave, &MainWindow::modeResizeAndSaveActivate},
        {ToolMode::Composition, &MainWindow::modeCompositionActivate},
        {ToolMode::Retouch, &MainWindow::modeRetouchActivate},
        {ToolMode::Effects, &MainWindow::modeEffectsMenuActivate},
        {ToolMode::EffectsMenu, &MainWindow::modeEffectsMenuActivate},
        {ToolMode::Clipart, &MainWindow::modeClipartActivate},
    };
    // The tools behind a hub's button: the hub, then the button's signal.
    enum Hub { Composition, Retouch, Effects, Decor };
    // One row for each tool behind a hub button. press is a plain function pointer, which the
    // lambdas below convert to because they capture nothing; the window comes in as an argument
    // instead.
    struct HubTool {
        Hub hub;
        void (*press)(MainWindow *window);
    };
    // Built once, on the first call, and shared by later calls. Emitting the hub's signal runs the
    // same handler as a real click, so document checks and backups are not repeated here. A new
    // hub tool needs a row in this table, or openTool ignores its mode.
    static const QHash<int, HubTool> hubTools = {
        {ToolMode::Crop, {Composition, [](MainWindow *w) { emit w->compositionWidget->cropButtonClicked(); }}},
        {ToolMode::Geometry, {Composition, [](MainWindow *w) { emit w->compositionWidget->geometryButtonClicked(); }}},
        {ToolMode::Vignetting,
         {Composition, [](MainWindow *w) { emit w->compositionWidget->vignettingButtonClicked(); }}},
        {ToolMode::Curve, {Composition, [](MainWindow *w) { emit w->compositionWidget->curveButtonClicked(); }}},
        {ToolMode::FgExtract, {Composition, [](MainWindow *w) { emit w->compositionWidget->fgExtractButtonClicked(); }}},
        {ToolMode::Denoise, {Composition, [](MainWindow *w) { emit w->compositionWidget->denoiseButtonClicked(); }}},
        {ToolMode::Lut, {Composition, [](MainWindow *w) { emit w->compositionWidget->lutButtonClicked(); }}},
        {ToolMode::SpotRemoval, {Retouch, [](MainWindow *w) { emit w->retouchWidget->spotRemovalButtonClicked(); }}},
        {ToolMode::HealingBrush, {Retouch, [](MainWindow *w) { emit w->retouchWidget->healingBrushButtonClicked(); }}},
        {ToolMode::AdjustmentBrush,
         {Retouch, [](MainWindow *w) { emit w->retouchWidget->adjustmentBrushButtonClicked(); }}},
        {ToolMode::GraduatedFilter,
         {Retouch, [](MainWindow *w) { emit w->retouchWidget->graduatedFilterButtonClicked(); }}},
        {ToolMode::RadialFilter, {Retouch, [](MainWindow *w) { emit w->retouchWidget->radialBrushButtonClicked(); }}},
        {ToolMode::RedEyes, {Retouch, [](MainWindow *w) { emit w->retouchWidget->redEyesButtonClicked(); }}},
        {ToolMode::Patch, {Retouch, [](MainWindow *w) { emit w->retouchWidget->patchButtonClicked(); }}},
        {ToolMode::Coloring, {Retouch, [](MainWindow *w) { emit w->retouchWidget->coloringButtonClicked(); }}},
        {ToolMode::Glamour, {Retouch, [](MainWindow *w) { emit w->retouchWidget->glamourButtonClicked(); }}},
        {ToolMode::FacePlastic, {Retouch, [](MainWindow *w) { emit w->retouchWidget->facePlasticButtonClicked(); }}},
        {ToolMode::Tone, {Effects, [](MainWindow *w) { emit w->effectsMenuWidget->toneButtonClicked(); }}},
        {ToolMode::Grain, {Effects, [](MainWindow *w) { emit w->effectsMenuWidget->grainButtonClicked(); }}},
        {ToolMode::Sunrays, {Effects, [](MainWindow *w) { emit w->effectsMenuWidget->sunraysButtonClicked(); }}},
        {ToolMode::Label, {Decor, [](MainWindow *w) { emit w->decorWidget->labelButtonClicked(); }}},
    };
    // value() gives a null slot for a mode that is not in the table. These slots call
    // closeCurrMode themselves where they need it, so it is not called here.
    if (const Slot slot = pages.value(mode, nullptr)) {
        (this->*slot)();
        return;
    }
    const auto tool = hubTools.constFind(mode);
    // The table is checked first, so an unknown mode returns without closing the tool that is
    // open.
    if (tool == hubTools.constEnd() || !closeCurrMode(true))
        return;
    // For ToolMode::Crop the path is: not in pages, found in hubTools under Composition,
    // closeCurrMode, clickComposition, then cropButtonClicked, which runs enterCrop. The group
    // button has to come before the tool, or the group's page would cover the tool's.
    switch (tool->hub) {
    case Composition: ui->modePanel->clickComposition(); break;
    case Retouch: ui->modePanel->clickRetouch(); break;
    case Effects: ui->modePanel->clickEffects(); break;
    case Decor: ui->modePanel->clickDecor(); break;
    }
    tool->press(this);
}

// Also the last step of leaving the effects catalogue, by completion or cancel. The slot sets
// neither page nor mode itself; it leaves both to the mode bar's button.
void MainWindow::modeColorCorrectionActivate()
{
    if (!closeCurrMode(true))
        return;
    ui->modePanel->clickImprovements();
}

void MainWindow::modeCCBasicActivate()
{
    if (!closeCurrMode(true))
        return;
    ui->modePanel->clickImprovements();
    // The tab is chosen after the group button is pressed, so the correction page is already in
    // place. The three tab slots use index 0 for BasicTab, 1 for ColorTab and 2 for SharpnessTab;
    // reordering the tabs means changing these numbers.
    colorCorrectionWidget->setCurrentTab(0);
}

void MainWindow::modeCCColorActivate()
{
    if (!closeCurrMode(true))
        return;
    ui->modePanel->clickImprovements();
    colorCorrectionWidget->setCurrentTab(1);
}

void MainWindow::modeCCSharpnessActivate()
{
    if (!closeCurrMode(true))
        return;
    ui->modePanel->clickImprovements();
    colorCorrectionWidget->setCurrentTab(2);
}

void MainWindow::modeCompositionActivate()
{
    if (!closeCurrMode(true))
        return;
    ui->modePanel->clickComposition();
}

// Clipart is listed among openTool's pages and not its hub tools, because this slot does the whole
// opening itself, help link included, and does not emit clipartButtonClicked.
void MainWindow::modeClipartActivate()
{
    if (!closeCurrMode(true))
        return;
    // The group button goes first, since it opens the hub's page; the clipart page and mode set
    // below then replace it.
    ui->modePanel->clickComposition();
    clipartWidget->enterTool();
    emit clipartWidget->setQuestionLink(
        tr("%1/kak-na-foto-dobavit-kartinku-ili-vstavit-klipart.php?utm_source=help&utm_medium=headers")
            .arg(Sites::address(Sites::Site::Product))
        + Engine::instance()->utmCampaign());
    Engine::instance()->setMode(ToolMode::Clipart, true);
    controlLayout->setCurrentWidget(clipartWidget);
}

void MainWindow::modeRetouchActivate()
{
    if (!closeCurrMode(true))
        return;
    ui->modePanel->clickRetouch();
}

// openTool sends both ToolMode::Effects and ToolMode::EffectsMenu here, so either request ends at
// the mode bar's Effects button.
void MainWindow::modeEffectsMenuActivate()
{
    if (!closeCurrMode(true))
        return;
    ui->modePanel->clickEffects();
}

// Goes directly to the save action, with no closeCurrMode call and no page or mode change in this
// slot. The mode bar's Save button uses the same action with its default arguments.
void MainWindow::modeResizeAndSaveActivate() { saveImageAction(QString(), true); }

// ---------------------------------------------------------------------------------------------
// Text panel buttons and the language menu.

void MainWindow::checkLabelButtons()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    // Deleting needs a document, at least one label in its preset and a selected label. The
    // document is tested first, so the preset is not reached through a null pointer.
    const bool enabled = doc && !doc->preset.labelPresets.isEmpty() && toolSet->label()->selected();
    labelWidget->setDeleteButtonEnabled(enabled);
}

void MainWindow::fillEffectsMenu(QStringList categories) { Q_UNUSED(categories) }

void MainWindow::updateLanguageActions()
{
    const std::pair<const char *, QAction *> actions[] = {
        {"en", ui->actionEnglish}, {"fr", ui->actionFrancais}, {"it", ui->actionItalian}, {"de", ui->actionDeutsch}};
    // The marks are cleared before one is set, so no earlier choice stays checked beside the new
    // one.
    for (QAction *action : {ui->actionEnglish, ui->actionFrancais, ui->actionItalian, ui->actionDeutsch,
                            ui->actionPolish, ui->actionSpanish})
        action->setChecked(false);
    const QString code = uiLanguage();
    for (const auto &entry : actions) {
        // Compares only the start of the code and ignores case, so "fr", "FR" and "fr_CA" all
        // check French. The return keeps the English fallback below for codes that match no entry,
        // such as "ja".
        if (code.startsWith(QLatin1String(entry.first), Qt::CaseInsensitive)) {
            entry.second->setChecked(true);
            return;
        }
    }
    ui->actionEnglish->setChecked(true);
}

// Turns a short page name into an address. The patterns go through tr(), so a translation can
// point to a different path, with %1 still filled by the site address. An unknown name gives an
// empty string.
QString MainWindow::webPageAddress(const QString &page)
{
    const QString site = Sites::address(Sites::Site::Product);
    if (page == QLatin1String("tutorial"))
        return tr("%1/tutorial.php?utm_source=help&utm_medium=tutorial").arg(site);
    if (page == QLatin1String("samples"))
        return tr("%1/photo-editing-examples.php").arg(site);
    if (page == QLatin1String("website"))
        return tr("%1/").arg(site);
    if (page == QLatin1String("youtube"))
        return tr("%1/add-youtube.php").arg(site);
    // The one address not built from the site here: the notice scheduler supplies it complete.
    if (page == QLatin1String("support"))
        return NoticeScheduler::instance()->supportUrl();
    if (page == QLatin1String("feature"))
        return tr("%1/add-new-feature.php").arg(site);
    return QString();
}

void MainWindow::openWebPage(const QString &page)
{
    const QString address = webPageAddress(page);
    // An empty address is how webPageAddress reports an unknown name, and then nothing is opened.
    if (!address.isEmpty())
        openHelpLink(address);
}
