// Construction steps of the main window: every panel, hint and dialog, the control stack, and the
// panels' value and tool connections.
#include "shell/mainwindow.h"
#include "tools/toolset.h"
#include "shell/tutorialpanel.h"

#include "app/appconfig.h"
#include "app/busywait.h"
#include "presets/packedpicture.h"
#include "engine/engine.h"
#include "engine/historypacking.h"
#include "panels/debugwidget.h"
#include "panels/effectswidget.h"
#include "panels/faceplasticwidget.h"
#include "panels/lutwidget.h"
#include "gui/popupwidget.h"
#include "gui/popupwidgetarrow.h"
#include "panels/sunrayswidget.h"
#include "gui/vignettingpreviewdelegate.h"
#include "shell/tutorialwidget.h"
#include "panels/adjustmentbrushwidget.h"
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
#include "panels/rawpresetwidget.h"
#include "panels/redeyeswidget.h"
#include "panels/retouchwidget.h"
#include "panels/spotremovalwidget.h"
#include "panels/tonewidget.h"
#include "panels/vignettingwidget.h"
#include "render/cpurenderer.h"
#include "shell/mediawidgetarrow.h"
#include "shell/preferenceswidget.h"
#include "shell/preview.h"
#include "shell/resizedialog.h"
#include "shell/searchwidget.h"
#include "shell/splash.h"
#include "tools/clipart.h"
#include "tools/geometry.h"
#include "tools/graduated.h"
#include "tools/radialgradient.h"
#include "tools/label.h"
#include "tools/patch.h"
#include "tools/spotremoval.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QStackedLayout>

#include <new>

namespace {

// Creates a member without throwing; a failure is logged at critical level, which ends the
// program through the message handler.
template <typename T, typename Parent>
T *makeMember(Parent *parent, const char *name)
{
    // The nothrow form covers just the allocation; an exception thrown by T's constructor would
    // still get out. The parent owns the object and deletes it. The name serves the message alone.
    T *object = new (std::nothrow) T(parent);
    if (!object)
        qCritical().noquote() << QStringLiteral("can't create %1").arg(QLatin1String(name));
    return object;
}

} // namespace

// Runs in a fixed order: create the panels, adapt the shared ones, hand out the tool set, then
// connect. The generated ui and toolSet must exist before the call, because both are used here
// without a test.
void MainWindow::initWidgets()
{
    Engine *engine = Engine::instance();
    QWidget *controls = ui->controlWidget;

    preferencesWidget = makeMember<PreferencesWidget>(this, "preferencesWidget");
    debugWidget = makeMember<DebugWidget>(this, "debugWidget");
    initPluginWidget();

    // A stacked layout shows one page at a time. The tools switch pages with setCurrentWidget,
    // which works for panels that initControlLayout has added to this stack.
    controlLayout = new (std::nothrow) QStackedLayout(controls);
    if (!controlLayout)
        qCritical() << "can't create controlLayout";
    viewLayout = new (std::nothrow) QStackedLayout(ui->viewWidget);
    if (!viewLayout)
        qCritical() << "can't create viewLayout";
    normalViewLayout = new (std::nothrow) QStackedLayout(ui->normalViewWidget);
    if (!normalViewLayout)
        qCritical() << "can't create normalViewLayout";

    // The parent makes these panels children of the control area, but they become pages of its
    // stack later, in initControlLayout.
    compositionWidget = makeMember<CompositionWidget>(controls, "compositionWidget");
    cropWidget = makeMember<CropWidget>(controls, "cropWidget");
    geometryWidget = makeMember<GeometryWidget>(controls, "geometryWidget");
    vignettingWidget = makeMember<VignettingWidget>(controls, "vignettingWidget");
    grainWidget = makeMember<GrainWidget>(controls, "grainWidget");
    curveWidget = makeMember<CurveWidget>(controls, "curveWidget");
    lutWidget = makeMember<LutWidget>(controls, "lutWidget");
    fgExtractWidget = makeMember<FgExtractWidget>(controls, "fgExtractWidget");
    denoiseWidget = makeMember<DenoiseWidget>(controls, "denoiseWidget");
    coloringWidget = makeMember<ColoringWidget>(controls, "coloringWidget");
    clipartWidget = makeMember<ClipartWidget>(controls, "clipartWidget");
    sunraysWidget = makeMember<SunraysWidget>(controls, "sunraysWidget");


    retouchWidget = makeMember<RetouchWidget>(controls, "retouchWidget");
    spotRemovalWidget = makeMember<SpotRemovalWidget>(controls, "spotRemovalWidget");
    patchWidget = makeMember<PatchWidget>(controls, "patchWidget");
    // A second object of the spot removal class. The two are told apart by their title, their tool
    // and the region list they are given on entry.
    healingBrushWidget = makeMember<SpotRemovalWidget>(controls, "healingBrushWidget");
    adjustmentBrushWidget = makeMember<AdjustmentBrushWidget>(controls, "adjustmentBrushWidget");
    // This panel and the radial one are of the adjustment brush's class; the calls further down
    // hide what does not apply to them.
    graduatedFilterWidget = makeMember<AdjustmentBrushWidget>(controls, "graduatedFilterWidget");
    radialFilterWidget = makeMember<AdjustmentBrushWidget>(controls, "radialFilterWidget");
    glamourWidget = makeMember<GlamourWidget>(controls, "glamourWidget");
    facePlasticWidget = makeMember<FacePlasticWidget>(controls, "facePlasticWidget");
    redEyesWidget = makeMember<RedEyesWidget>(controls, "redEyesWidget");

    // Adapts the panels that share a class. The two gradient filters lose the brush controls and
    // the colours tab, and the radial one gains its own controls. Every change is made on one
    // object, so the adjustment brush keeps its brush controls and colours.
    adjustmentBrushWidget->setContrastVisible(false);
    radialFilterWidget->setRadialControlsVisible(true);
    radialFilterWidget->setBrushControlsVisible(false);
    radialFilterWidget->removeColorsTab();
    graduatedFilterWidget->setBrushControlsVisible(false);
    graduatedFilterWidget->removeColorsTab();
    // Three panels need a title of their own, since their class also serves another tool.
    graduatedFilterWidget->setTitle(tr("Graduated filter"));
    healingBrushWidget->setTitle(tr("Healing brush"));
    radialFilterWidget->setTitle(tr("Radial filter"));

    colorCorrectionWidget = makeMember<ColorCorrectionWidget>(controls, "colorCorrectionWidget");
    // Belongs to the window and not to the control area, and initControlLayout does not add it to
    // the stack.
    rawPresetWidget = makeMember<RawPresetWidget>(this, "rawPresetWidget");

    effectsMenuWidget = makeMember<EffectsMenuWidget>(controls, "effectsMenuWidget");
    decorWidget = makeMember<DecorWidget>(controls, "decorWidget");
    effectsWidget = makeMember<EffectsWidget>(controls, "effectsWidget");
    toneWidget = makeMember<ToneWidget>(controls, "toneWidget");
    labelWidget = makeMember<LabelWidget>(controls, "labelWidget");

    // The hints: each hidden until its moment comes.
    navigatePopup = makeMember<PopupWidget>(this, "navigatePopup");
    navigatePopup->setText(tr("Press Space for navigating."));
    navigatePopup->hide();
    miniViewPopup = makeMember<PopupWidget>(this, "miniViewPopup");
    miniViewPopup->setText(tr("Select a fragment of the image for detailed viewing."));
    miniViewPopup->hide();
    resizePopup = makeMember<PopupWidget>(this, "resizePopup");
    resizePopup->setText(tr("The image was reduced due to system limitations."));
    resizePopup->hide();
    storePopup = makeMember<PopupWidget>(this, "storePopup");
    storePopup->setObjectName(QStringLiteral("storePopup"));
    storePopup->hide();
    // A new plain hint has to be added to this list to be given the preview strip. The category
    // hint is of another class and is left out.
    for (PopupWidget *hint : {navigatePopup, miniViewPopup, resizePopup, storePopup}) {
        hint->setPreviewStrip(ui->previewWidget);
    }
    categoryPopup = makeMember<PopupWidgetArrow>(this, "categoryPopup");
    categoryPopup->setText(tr("Select a category of effects."));
    categoryPopup->hide();
    // Both objects must exist by now: the effects panel was made above, the hint just before.
    effectsWidget->setCategoryPopup(categoryPopup);

    mediaWidgetArrow = makeMember<MediaWidgetArrow>(this, "mediaWidgetArrow");
    mediaWidgetArrow->hide();
    tutorialWidget = makeMember<TutorialWidget>(this, "tutorialWidget");
    tutorialWidget->hide();
    resizeDialog = makeMember<ResizeDialog>(this, "resizeDialog");

    searchWidget = makeMember<SearchWidget>(ui->menubar, "searchWidget");
    searchWidget->setEnabled(false);

    // The panels that work a canvas tool take it from the window's tool set.
    for (AdjustmentBrushWidget *panel : {adjustmentBrushWidget, graduatedFilterWidget, radialFilterWidget})
        panel->setTools(toolSet);
    // Both panels get the same tool set, although each works a different tool from it.
    for (SpotRemovalWidget *panel : {spotRemovalWidget, healingBrushWidget})
        panel->setTools(toolSet);
    clipartWidget->setTools(toolSet);
    cropWidget->setTools(toolSet);
    denoiseWidget->setTools(toolSet);
    facePlasticWidget->setTools(toolSet);
    fgExtractWidget->setTools(toolSet);
    glamourWidget->setTools(toolSet);
    labelWidget->setTools(toolSet);
    patchWidget->setTools(toolSet);
    sunraysWidget->setTools(toolSet);

    // Panel values: every change renders again.
    for (QWidget *panel : std::initializer_list<QWidget *>{
             colorCorrectionWidget, debugWidget, cropWidget, vignettingWidget, grainWidget, curveWidget,
             spotRemovalWidget, healingBrushWidget, adjustmentBrushWidget, graduatedFilterWidget,
             glamourWidget, redEyesWidget, fgExtractWidget, radialFilterWidget, labelWidget, lutWidget,
             clipartWidget, sunraysWidget, toneWidget})
        connect(panel, SIGNAL(valueChanged()), engine, SLOT(compute()));
    // Not in the list above, because a geometry change does more than render: the view is fitted
    // again with the factor that the mode's traits give for Geometry.
    connect(geometryWidget, &GeometryWidget::valueChanged, engine,
            [engine] { engine->fitInViewUpd(ToolMode::traits(ToolMode::Geometry).fitFactor, true); });
    // A change on the patch panel refreshes the view; a new computation is asked for by the patch
    // tool's own signal, connected further down.
    connect(patchWidget, &PatchWidget::valueChanged, engine, [engine] { engine->moved(true); });
    // A tool's panel keeps a copy of the state it opened on. Once the tool is left, the copy's
    // pictures (a whole photo each, on a large photo tens of megabytes) would stay alive beside
    // the history's and keep the history from packing them: the panels of the tools not open let
    // go of them, once the command that left the tool is over. Their values stay.
    connect(engine, &Engine::modeEntered, this, [this](int entered) {
        // Waits until no command holds the program, so a copy is not dropped while the command
        // that left the tool may still need it. The window is passed as the context of the delayed
        // call.
        BusyWait::whenFree(this, [this, entered] {
            // The engine takes the mode once the signal is out: a release run at once (nothing
            // holding it) still sees the one left.
            const int open = Engine::instance()->mode();
            // Pairs each mode with the copy its panel keeps. A new panel that stores a whole
            // preset needs a row here, or its pictures stay in memory after the tool is left.
            const std::pair<int, Preset *> copies[] = {
                {ToolMode::Crop, &cropWidget->backupToRelease()},
                {ToolMode::Geometry, &geometryWidget->backupToRelease()},
                {ToolMode::Vignetting, &vignettingWidget->backup},
                {ToolMode::Tone, &toneWidget->backup},
                {ToolMode::Grain, &grainWidget->backup},
                {ToolMode::Curve, &curveWidget->backup},
                {ToolMode::Lut, &lutWidget->backup},
                {ToolMode::Clipart, &clipartWidget->backup},
                {ToolMode::Sunrays, &sunraysWidget->backup},
                {ToolMode::Glamour, &glamourWidget->savedPreset},
                {ToolMode::FacePlastic, &facePlasticWidget->savedPreset},
                {ToolMode::Denoise, &denoiseWidget->savedPreset},
                {ToolMode::Label, &labelWidget->backup},
                {ToolMode::Coloring, &coloringWidget->savedPreset},
                {ToolMode::FgExtract, &fgExtractWidget->savedPreset},
            };
            // Both modes are tested. Going from Crop to Curve, a release run at once still finds
            // Crop open, so Crop and Curve are both spared. Run later, it finds Curve open and
            // drops Crop's copy. If a further tool has been opened by then, the test against the
            // open mode spares that one.
            for (const auto &copy : copies)
                if (copy.first != open && copy.first != entered)
                    PackedPictures::drop(*copy.second);
            // Scheduled after the drops, since pictures still held by a panel would keep the
            // history from packing them.
            HistoryPacking::schedule(Engine::instance());
        });
    });
    // The shaping values are first gathered into the preset through readPreset, and the view is
    // refreshed afterwards; the other way round it would show the old values. Without a document
    // nothing happens.
    connect(facePlasticWidget, &FacePlasticWidget::valueChanged, engine, [engine] {
        if (Document *doc = engine->currentDocument()) {
            emit engine->readPreset(doc->preset);
            engine->moved(true);
        }
    });
    // The panel sends a whole preset, so it goes through the window's setPreset to reach the other
    // panels before the view is refreshed.
    connect(effectsWidget, &EffectsWidget::valueChanged, this, [this](Preset &preset) {
        setPreset(preset);
        Engine::instance()->moved(true);
    });
    connect(effectsWidget, &EffectsWidget::addButtonClicked, this, &MainWindow::saveEffectAction);
    connect(effectsWidget, &EffectsWidget::categoryChanged, this, &MainWindow::fillEffectsMenu);
    connect(toneWidget, &ToneWidget::textureUpdate, engine, [engine] { engine->toneTextureUpdate(true); });

    // The lambda copies the tool set's pointer and asks for the tool when the signal arrives. The
    // object named as context ends the connection when it is destroyed.
    connect(spotRemovalWidget, &SpotRemovalWidget::reset, toolSet, [tools = toolSet] { tools->spotRemoval()->clearRegions(); });
    connect(healingBrushWidget, &SpotRemovalWidget::reset, toolSet, [tools = toolSet] { tools->healingBrush()->clearRegions(); });
    connect(adjustmentBrushWidget, &AdjustmentBrushWidget::reset, engine,
            [tools = toolSet] { tools->adjustmentBrush()->clearRegions(); });
    connect(graduatedFilterWidget, &AdjustmentBrushWidget::reset, engine,
            [tools = toolSet] { tools->graduated()->clearRegions(); });
    connect(radialFilterWidget, &AdjustmentBrushWidget::reset, engine,
            [tools = toolSet] { tools->radialGradient()->clearRegions(); });
    connect(patchWidget, &PatchWidget::resetSignal, toolSet, [tools = toolSet] { tools->patch()->reset(); });

    // The way back from canvas to panel: when a tool reports a region's values, its own panel
    // shows them. The signal belongs to the SpotRemoval base, so the gradient tools use it too,
    // and the adjustment panels receive it in setRegion.
    connect(toolSet->spotRemoval(), &SpotRemoval::setPreset, spotRemovalWidget, &SpotRemovalWidget::setPreset);
    connect(toolSet->healingBrush(), &SpotRemoval::setPreset, healingBrushWidget, &SpotRemovalWidget::setPreset);
    connect(toolSet->adjustmentBrush(), &SpotRemoval::setPreset, adjustmentBrushWidget, &AdjustmentBrushWidget::setRegion);
    connect(toolSet->graduated(), &SpotRemoval::setPreset, graduatedFilterWidget, &AdjustmentBrushWidget::setRegion);
    connect(toolSet->radialGradient(), &SpotRemoval::setPreset, radialFilterWidget, &AdjustmentBrushWidget::setRegion);
    // The elements of a braced list must have one type for the loop to compile, hence the casts
    // for the two derived tools. qOverload<> picks the compute that takes no arguments.
    for (SpotRemoval *tool : {toolSet->spotRemoval(), toolSet->healingBrush(), toolSet->adjustmentBrush(),
                              static_cast<SpotRemoval *>(toolSet->graduated()),
                              static_cast<SpotRemoval *>(toolSet->radialGradient())})
        connect(tool, &SpotRemoval::compute, engine, qOverload<>(&Engine::compute));
    connect(toolSet->patch(), &Patch::compute, engine, qOverload<>(&Engine::compute));

    // The marker boxes read "Hide markers": the preference is the opposite of the box.
    connect(spotRemovalWidget, &SpotRemovalWidget::markersChanged, this, [this](bool hide) {
        // Ticking the box sends hide = true and stores false. enterSpotTool turns the value round
        // again when it sets the box, so both places must keep the same sense.
        AppConfig::instance().spotRemovalMarkers = !hide;
        // Saved at once, so the choice does not depend on the preferences being saved elsewhere
        // later.
        PreferencesWidget::savePreferences();
        if (QWidget *view = activeView())
            view->update();
    });
    connect(healingBrushWidget, &SpotRemovalWidget::markersChanged, this, [this](bool hide) {
        // The healing brush has a preference of its own; hiding its markers leaves those of spot
        // removal as they are.
        AppConfig::instance().healingBrushMarkers = !hide;
        PreferencesWidget::savePreferences();
        if (QWidget *view = activeView())
            view->update();
    });

    // Tool and panel are connected both ways: the tool reports its state to the panel, and the
    // panel's commands to add or delete go to the tool. The button check goes to the window.
    Label *label = toolSet->label();
    connect(label, &Label::updateGui, labelWidget, &LabelWidget::setPreset);
    connect(label, &Label::setEnableControl, labelWidget, &LabelWidget::setEnableControl);
    connect(label, &Label::labelMode, labelWidget, &LabelWidget::labelMode);
    connect(label, &Label::stickerMode, labelWidget, &LabelWidget::stickerMode);
    connect(label, &Label::checkLabelButtons, this, &MainWindow::checkLabelButtons);
    connect(labelWidget, &LabelWidget::addLabel, label, &Label::addLabel);
    // The keys go on to the view that shows the new layer: left on "Add text", a Space typed next
    // pressed it again and stacked another layer exactly on top.
    connect(labelWidget, &LabelWidget::addLabel, this, [this] {
        // Qt calls slots in the order they were connected. The tool's addLabel was connected
        // first, so the layer has been added when the view gets the focus.
        if (QWidget *view = activeView())
            view->setFocus(Qt::OtherFocusReason);
    });
    connect(labelWidget, &LabelWidget::addSticker, label, &Label::addSticker);
    connect(labelWidget, &LabelWidget::deleteLabel, label, &Label::deleteLabel);
    connect(labelWidget, &LabelWidget::valueChanged, engine, qOverload<>(&Engine::compute));

    Preview *strip = ui->previewWidget;
    connect(strip, &Preview::emitCurrPathChanged, this, &MainWindow::openImageFromPreviewPanel);
    // This signal is a question: the lambda's return value goes back to the strip. That works with
    // a direct call, so strip and engine have to live in the same thread.
    connect(strip, &Preview::allFormats, engine, [] { return Engine::supportedExtensions(); });
    connect(strip, &Preview::checkIcon, engine, &Engine::checkFileEdited);
    strip->connectControls(QStringLiteral("://resources/dummyPreview.png"),
                           QStringLiteral("://resources/editedPreview.png"), 80, 60, 2000, 1);
    strip->setNavigationVisible(true);
    // Lives as long as the process, like the strip's other settings.
    strip->setItemDelegate(new VignettingPreviewDelegate(nullptr));

    // These connections bring changes made on the canvas to the panel. For the other direction the
    // panel has the tool set it was given above.
    Clipart *clipart = toolSet->clipart();
    connect(clipart, &Clipart::setUi, clipartWidget, &ClipartWidget::setSinglePreset);
    connect(clipart, &Clipart::checkUiEnable, clipartWidget, &ClipartWidget::checkUiEnable);
}

// Fills the control stack and must run after initWidgets, which creates the layout and the pages.
// The colour panel goes in first, because QStackedLayout makes the first page added to it the
// current one.
void MainWindow::initControlLayout()
{
    controlLayout->addWidget(colorCorrectionWidget);
    progress(31);
    // After the first page the order has no effect on the tools, which choose their page by widget
    // and not by index. A panel missing from these lists could not be shown with setCurrentWidget.
    for (QWidget *page : std::initializer_list<QWidget *>{
             compositionWidget, cropWidget, geometryWidget, vignettingWidget, grainWidget, curveWidget,
             coloringWidget, fgExtractWidget, denoiseWidget, lutWidget, sunraysWidget, clipartWidget})
        controlLayout->addWidget(page);
    // Progress is reported between the groups, from 31 to 34. The values should keep rising if a
    // group is added.
    progress(32);
    for (QWidget *page : std::initializer_list<QWidget *>{
             retouchWidget, spotRemovalWidget, patchWidget, healingBrushWidget, adjustmentBrushWidget,
             graduatedFilterWidget, radialFilterWidget, glamourWidget, facePlasticWidget, redEyesWidget})
        controlLayout->addWidget(page);
    progress(33);
    for (QWidget *page : std::initializer_list<QWidget *>{effectsMenuWidget, decorWidget, effectsWidget, toneWidget})
        controlLayout->addWidget(page);
    progress(34);
    controlLayout->addWidget(labelWidget);
}

// Gives access to one widget of the generated form; the window keeps ownership.
QWidget *MainWindow::rightSplitterAreaWidget() const { return ui->rightSplitterAreaWidget; }

// The pointer is tested first, so a panel that has not been created counts as not visible.
bool MainWindow::isTutorialPanelVisible() const { return tutorialPanel && tutorialPanel->isVisible(); }

// Shows or hides the whole container. Whether the histogram computes is a separate switch,
// computeEnabled, which bakeForPixelTool uses.
void MainWindow::setHistogramVisible(bool visible) { ui->histogramContainer->setVisible(visible); }
