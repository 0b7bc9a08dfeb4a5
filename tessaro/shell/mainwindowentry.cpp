// Entering the tools of the Tools and Retouch pages: each makes the photo consistent for the new
// tool (baking what the tool cannot show), keeps what its Cancel needs, shows its panel and sets
// the engine's mode. Also the restore and colorize commands of the colour panel.
#include "shell/mainwindow.h"

#include "tools/toolset.h"
#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QPointer>

#include "algorithms/facerecognize.h"
#include "algorithms/restorelib.h"
#include "app/appconfig.h"
#include "app/busywait.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "engine/replacestep.h"
#include "gpu/glwidget.h"
#include "panels/histogramwidget.h"
#include "panels/sunrayswidget.h"
#include "gui/helplink.h"
#include "gui/yesnodialog.h"
#include "notices/mediainfodialog.h"
#include "app/siteaddress.h"
#include "shell/tutorialwidget.h"
#include "panels/adjustmentbrushwidget.h"
#include "panels/clipartwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/coloringwidget.h"
#include "panels/cropwidget.h"
#include "panels/denoisewidget.h"
#include "panels/fgextractwidget.h"
#include "panels/faceplasticwidget.h"
#include "panels/geometrywidget.h"
#include "panels/glamourwidget.h"
#include "loaders/glamourloader.h"
#include "panels/patchwidget.h"
#include "panels/redeyeswidget.h"
#include "panels/retouchwidget.h"
#include "panels/spotremovalwidget.h"
#include "gpu/cpuview.h"
#include "shell/batchloadingdialog.h"
#include "shell/preferenceswidget.h"
#include "tools/crop.h"
#include "tools/denoise.h"
#include "tools/fgextracttool.h"
#include "render/geometrycorrection.h"
#include "tools/geometry.h"
#include "tools/graduated.h"
#include "tools/radialgradient.h"
#include "tools/spotremoval.h"
#include "render/rays.h"
#include "tools/sunrays.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QElapsedTimer>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QStackedLayout>
#include <QThread>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Puts the page path and the medium tag behind the product site's address. The "?" is added here,
// so the path must not carry a query of its own. The callers append the engine's campaign text
// and, for a video, the "#video" fragment, which has to stay last.
QString helpPage(const QString &path, const QString &medium)
{
    return Sites::address(Sites::Site::Product) + path + QStringLiteral("?utm_source=help&utm_medium=") + medium;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The bake steps.

bool MainWindow::bakeRegionEdits()
{
    // Flattens the region edits into the photo. False means there is no document. A photo without
    // region edits returns true with nothing touched, so a caller can go on in both cases.
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return false;
    if (!engine->hasRegionEdits())
        return true;
    engine->rasterizeRegions();
    // The document is asked for again after the bake, so the lines below work on what the engine
    // holds now and not on a pointer taken before.
    doc = engine->currentDocument();
    if (AppConfig::instance().useGpu && glWidget) {
        doc->preset.mainImg = doc->preset.originImg;
        glWidget->setImage(doc->preset.originImg);
    }
    engine->imageReplacedHook();
    // The geometry panel is given default values, so its controls stand at neutral. This changes
    // the panel; the document's preset is not written here.
    Preset defaults;
    geometryWidget->setPreset(defaults);
    return true;
}

// Flattens crop and geometry into the photo. False covers both "no document" and "nothing to
// bake", so it is no sign of failure, and the tools below ignore it and go on.
bool MainWindow::bakeTransform()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc || !engine->isCropOrGeometryChanged())
        return false;
    // With the GPU on, the correction is computed for the document before rasterizeTransform bakes
    // it; keep this order.
    if (AppConfig::instance().useGpu)
        engine->geometryCorrection()->compute(doc);
    engine->rasterizeTransform();
    engine->transformBakedHook();
    doc = engine->currentDocument();
    // Taken by value after the bake and its hook, so both panels are loaded with the document's
    // initial preset as it stands now and not with the crop and geometry that have just gone into
    // the pixels.
    const Preset opened = doc->initialPreset;
    cropWidget->setPreset(opened);
    geometryWidget->setPreset(opened);
    if (AppConfig::instance().useGpu && glWidget)
        glWidget->setImage(doc->preset.originImg);
    return true;
}

// Bakes the face shaping, but only if some face has shaping values that differ from a default
// preset. Other glamour values do not count, since plasticEquals decides.
bool MainWindow::bakeFacePlastic()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return false;
    const GlamourPreset neutral;
    const QVector<GlamourPreset> &faces = doc->preset.glamourPresets;
    // An empty face list gives false, as any_of over nothing is false. With two faces, the first
    // neutral and the second reshaped, the second one settles it and applyFacePlastic runs once.
    if (!std::any_of(faces.cbegin(), faces.cend(), [&](const GlamourPreset &face) { return !face.plasticEquals(neutral); }))
        return false;
    engine->applyFacePlastic();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Crop, geometry, noise reduction, background extraction.

void MainWindow::enterCrop()
{
    // Crop works on the whole, uncropped image without the GPU. So the region edits and sun rays
    // are applied first, then the layers and working images are moved to uncropped coordinates,
    // and the mode is switched last.
    Engine *engine = Engine::instance();
    if (!engine->currentDocument())
        return;
    // Taken before the bake, the layer shift and the image swaps below. Later, the copy would hold
    // the state prepared for the tool and not the one Cancel has to bring back.
    cropWidget->backupPreset();
    if (!bakeRegionEdits())
        return;
    engine->applySunrays();
    Crop *crop = toolSet->cropTool();
    // Remembered before the GPU is switched off below; afterwards the setting no longer tells
    // which path was in use.
    crop->gpuOnAtOpen = AppConfig::instance().useGpu;
    if (crop->gpuOnAtOpen)
        preferencesWidget->setGpuChecked(false);
    ui->actionUse_GPU->setEnabled(false);

    Document *doc = engine->currentDocument();
    Preset &p = doc->preset;
    // Layers were placed on the cropped image; the crop tool shows the whole one.
    const QPointF shift = p.cropPreset.rect.topLeft();
    // A position in the crop becomes a position in the whole image. With the crop's corner at
    // (100, 50), a label at (20, 30) moves to (120, 80). The offset is added on each entry, so
    // running this twice with nothing subtracted in between would move the layers twice.
    for (LabelPreset &label : p.labelPresets) {
        label.pos += shift;
        label.stickerPos += shift;
    }
    for (ClipartPreset &clipart : p.clipartPresets)
        clipart.pos += shift;
    // Both working copies go back to the uncropped picture. The crop rectangle stays in the
    // preset, so the tool can still start from it.
    p.mainImg = p.originImg;
    p.mainFileImg = p.originImg;

    controlLayout->setCurrentWidget(cropWidget);
    engine->setMode(ToolMode::Crop, true);
    ui->actionPreferencese->setEnabled(false);
    // The whole image usually has another size than the crop shown before, so the view is fitted
    // again under the new mode, and the zoom signal then reports the scale.
    engine->fitInViewUpd(crop->fitFactor, true);
    emit engine->zoomChanged();
}

// Geometry keeps the GPU preview running if it is on, unlike crop. The switch and the preferences
// are merely disabled, so the path cannot change while the tool is open.
void MainWindow::enterGeometry()
{
    Engine *engine = Engine::instance();
    if (!engine->currentDocument())
        return;
    geometryWidget->backupPreset();
    if (!bakeRegionEdits())
        return;
    engine->applySunrays();
    Geometry *geometry = toolSet->geometryTool();
    engine->fitInViewUpd(geometry->fitFactor, true);
    Document *doc = engine->currentDocument();
    // The CPU path needs a source picture of its own: the working image is reset to the origin,
    // cropped if the crop is valid, and then handed to the correction. Setting the source before
    // the crop would make the correction work on the uncropped picture.
    if (!AppConfig::instance().useGpu) {
        doc->preset.mainImg = doc->preset.originImg;
        if (doc->preset.cropPreset.isValid())
            toolSet->cropTool()->crop(true);
        engine->geometryCorrection()->setSource(doc);
    }
    ui->actionUse_GPU->setEnabled(false);
    ui->actionPreferencese->setEnabled(false);
    controlLayout->setCurrentWidget(geometryWidget);
    engine->setMode(ToolMode::Geometry, true);
    // Fitted a second time, now with the geometry panel shown and the mode set; the first fit ran
    // under the mode being left.
    engine->fitInViewUpd(geometry->fitFactor, true);
    emit engine->zoomChanged();
}

// Common entry of the tools that work on baked pixels on the CPU. On success the GPU, its menu
// entry and the histogram's computing stay off for the tool. On failure they are put back, so the
// caller can simply return. The flag is written first and is valid either way.
bool MainWindow::bakeForPixelTool(bool &gpuWasOn, const char *tool, const std::function<void()> &prepare)
{
    gpuWasOn = AppConfig::instance().useGpu;
    if (gpuWasOn)
        preferencesWidget->setGpuChecked(false);
    ui->actionUse_GPU->setEnabled(false);
    ui->histogram->computeEnabled = false;
    // The caller's hook runs before rasterize, so a backup taken in it still holds the edits as
    // values and not as pixels.
    prepare();
    if (Engine::instance()->rasterize())
        return true;
    qDebug().noquote() << LogColor::Warning << "can't bake the photo for" << tool;
    ui->histogram->computeEnabled = true;
    ui->actionUse_GPU->setEnabled(true);
    // The remembered flag decides, not the present setting, which was switched off above. A
    // session that began on the CPU therefore stays there.
    gpuBack(gpuWasOn);
    return false;
}

// Opens noise reduction on the baked photo. The panel's backup is taken inside bakeForPixelTool,
// between switching the GPU off and the bake.
void MainWindow::enterDenoise()
{
    Engine *engine = Engine::instance();
    if (!engine->currentDocument())
        return;
    Denoise *denoise = toolSet->denoise();
    // The tool's own field is passed by reference, so the GPU state outlives this call and is
    // still known when the tool is left.
    if (!bakeForPixelTool(denoise->useGpu, "noise reduction", [this] { denoiseWidget->backupPreset(); }))
        return;
    // The panels are loaded from the preset as it stands after the bake; their earlier values are
    // already in the pixels.
    setPreset(engine->currentDocument()->preset);
    controlLayout->setCurrentWidget(denoiseWidget);
    engine->setMode(ToolMode::Denoise, true);
    // A render still running is waited for, so the view is not refreshed while the renderer is at
    // work on the picture.
    engine->waitRenderer();
    ui->actionPreferencese->setEnabled(false);
    engine->moved(true);
    cpuView->repaint();
    BusyWait::settle();
    // Moved a second time, because settle lets queued events through and these may have changed
    // the view since the first call.
    engine->moved(true);
    arrowCursorOnActiveView(true);
}

// Opens background extraction on baked pixels, as noise reduction does, and then shows an
// introduction that the user can have turned off.
void MainWindow::enterFgExtract()
{
    Engine *engine = Engine::instance();
    if (!engine->currentDocument())
        return;
    FgExtract *tool = toolSet->fgExtract();
    if (!bakeForPixelTool(tool->gpuWasOn, "the extraction", [this] { fgExtractWidget->activate(); }))
        return;
    Document *doc = engine->currentDocument();
    setPreset(doc->preset);
    controlLayout->setCurrentWidget(fgExtractWidget);
    engine->setMode(ToolMode::FgExtract, true);
    // The tool is initialised after the bake and the mode change, so it starts from the flattened
    // document.
    tool->init(engine->currentDocument());
    engine->waitRenderer();
    QWidget *view = (AppConfig::instance().useGpu && glWidget) ? static_cast<QWidget *>(glWidget) : cpuView;
    view->setCursor(Qt::BlankCursor);
    ui->actionPreferencese->setEnabled(false);
    engine->fitInViewUpd(tool->fitFactor, true);
    cpuView->repaint();
    BusyWait::settle();
    engine->moved(true);

    MediaInfoDialog howTo(this);
    howTo.setWindowTitle(tr("Foreground Extraction"));
    QSettings settings;
    settings.beginGroup(QStringLiteral("MediaInfoDialog"));
    // The choice is stored under the window title, so the title has to be set before this line. As
    // the title is translated, each interface language has its own answer. With nothing stored the
    // value is false and the dialog appears.
    const bool skip = settings.value(howTo.windowTitle(), false).toBool();
    settings.endGroup();
    if (!skip)
        howTo.exec();

    // The dialog ran its own event loop, so the document is asked for again and may be null. The
    // assignment inside the condition is intended.
    if ((doc = engine->currentDocument()))
        fgExtractWidget->referencePreset = doc->preset;
    showNavigatePopup();
    emit fgExtractWidget->setQuestionLink(MediaInfoDialog::tutorialUrl() + engine->utmCampaign());
}

// ---------------------------------------------------------------------------------------------
// Region tools.

// Spot removal and the healing brush enter alike: the transform is baked, the panel keeps the
// document's regions for Cancel and the tool takes its parameters.
void MainWindow::enterSpotTool(int mode, SpotRemovalWidget *panel, SpotRemoval *tool,
                               QVector<RegionPreset> Preset::*regions, bool markersShown)
{
    // The member pointer picks the region list, so one body serves two tools that keep their
    // regions apart in the preset.
    Engine *engine = Engine::instance();
    if (!engine->currentDocument())
        return;
    engine->setMode(mode, true);
    // The result is not needed: with a document open, false just means there was no crop or
    // geometry to bake.
    bakeTransform();
    Document *doc = engine->currentDocument();
    // Saved after the bake, so the regions Cancel puts back belong to the picture as it is now.
    panel->saveRegions(doc->preset.*regions);
    // The box hides markers, so the preference goes in reversed: with markersShown true the box is
    // left unchecked.
    panel->setMarkersChecked(!markersShown);
    controlLayout->setCurrentWidget(panel);
    // With no region selected, the panel starts from the document's currentRegion and not from the
    // values of a region picked earlier.
    tool->deselectRegion();
    panel->setPreset(doc->preset.currentRegion);
    emit engine->readPreset(doc->preset);
    // Comes after readPreset, so whatever its listeners write into the preset is already there
    // when the tool reads its parameters.
    tool->takeParameters(doc);
    activeView()->setCursor(Qt::BlankCursor);
    activeView()->update();
    showNavigatePopup();
}

void MainWindow::enterSpotRemoval()
{
    enterSpotTool(ToolMode::SpotRemoval, spotRemovalWidget, toolSet->spotRemoval(),
                  &Preset::spotRemovalPreset, AppConfig::instance().spotRemovalMarkers);
}

// Uses the same panel and tool classes as spot removal. Mode, panel, tool, region list and marker
// preference must all be the healing ones, since the compiler would accept a mixture of the two.
void MainWindow::enterHealingBrush()
{
    enterSpotTool(ToolMode::HealingBrush, healingBrushWidget, toolSet->healingBrush(),
                  &Preset::healingBrushPreset, AppConfig::instance().healingBrushMarkers);
}

// Follows the same path as enterSpotTool, with another panel class and with the face shaping baked
// as well.
void MainWindow::enterAdjustmentBrush()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    engine->setMode(ToolMode::AdjustmentBrush, true);
    // Face shaping is baked before crop and geometry, as in enterRedEyes. Keep the order: the
    // transform changes the picture that the face data was made for.
    bakeFacePlastic();
    bakeTransform();
    // Two bakes may have run since the first lookup, so the regions are read from the engine's
    // present document.
    doc = engine->currentDocument();
    adjustmentBrushWidget->saveRegions(doc->preset.spotAdjustmentPreset);
    controlLayout->setCurrentWidget(adjustmentBrushWidget);
    toolSet->adjustmentBrush()->deselectRegion();
    adjustmentBrushWidget->setRegion(doc->preset.currentRegion);
    emit engine->readPreset(doc->preset);
    toolSet->adjustmentBrush()->takeParameters(doc);
    activeView()->setCursor(Qt::BlankCursor);
    activeView()->update();
    showNavigatePopup();
}

namespace {

// The graduated and radial filters enter alike: the transform is baked, the panel shows the
// document's regions and the tool takes its parameters.
void enterGradientTool(MainWindow *window, int mode, AdjustmentBrushWidget *panel, Graduated *tool,
                       QVector<RegionPreset> Preset::*regions, QStackedLayout *controlLayout)
{
    // A document must be open: the pointer is used below without a test, and both callers check
    // first.
    Engine *engine = Engine::instance();
    engine->setMode(mode, true);
    window->bakeTransform();
    Document *doc = engine->currentDocument();
    panel->saveRegions(doc->preset.*regions);
    controlLayout->setCurrentWidget(panel);
    panel->setRegion(doc->preset.currentRegion);
    tool->deselectRegion();
    emit engine->readPreset(doc->preset);
    tool->takeParameters(doc);
}

} // namespace

// The common steps are in enterGradientTool; repainting the view and showing the navigation hint
// are left to this method.
void MainWindow::enterGraduatedFilter()
{
    if (!Engine::instance()->currentDocument())
        return;
    enterGradientTool(this, ToolMode::GraduatedFilter, graduatedFilterWidget, toolSet->graduated(),
                      &Preset::graduatedPreset, controlLayout);
    activeView()->update();
    showNavigatePopup();
}

// The radial tool is passed where a Graduated is expected, so it runs through the same steps with
// its own mode, panel and region list.
void MainWindow::enterRadialFilter()
{
    if (!Engine::instance()->currentDocument())
        return;
    enterGradientTool(this, ToolMode::RadialFilter, radialFilterWidget, toolSet->radialGradient(),
                      &Preset::radialPreset, controlLayout);
    activeView()->update();
    showNavigatePopup();
}

// Here the transform is baked before the GPU is switched off, so bakeTransform still takes the GPU
// branch if that was in use. The panel remembers the earlier state.
void MainWindow::enterPatch()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    engine->setMode(ToolMode::Patch, true);
    bakeTransform();
    patchWidget->gpuWasOn = AppConfig::instance().useGpu;
    if (patchWidget->gpuWasOn)
        preferencesWidget->setGpuChecked(false);
    ui->actionUse_GPU->setEnabled(false);
    doc = engine->currentDocument();
    // The patches are read from the document fetched after the bake, not from the one checked on
    // entry.
    patchWidget->activate(doc->preset.patchPreset);
    controlLayout->setCurrentWidget(patchWidget);
    arrowCursorOnActiveView(true);
    emit engine->readPreset(doc->preset);
    showNavigatePopup();
}

// Opens red eye removal with face shaping and transform baked, then moves the view to the eyes.
void MainWindow::enterRedEyes()
{
    Engine *engine = Engine::instance();
    if (!engine->currentDocument())
        return;
    engine->setMode(ToolMode::RedEyes, true);
    bakeFacePlastic();
    bakeTransform();
    // Recorded before the zoom below can bring the scroll bars up. It is true just when both bars
    // are hidden; one visible bar makes it false.
    redEyesWidget->scrollBarsHidden = ui->verticalViewScrollBar->isHidden()
        && ui->horizontalViewScrollBar->isHidden();
    redEyesWidget->activate();
    engine->glamourPresetSet();
    controlLayout->setCurrentWidget(redEyesWidget);
    if (QWidget *view = activeView())
        view->update();
    // Comes after the panel and the mode are set, so the zoom works on the view as the tool will
    // show it.
    redEyesWidget->zoomToEyes();
    showNavigatePopup();
    emit redEyesWidget->setQuestionLink(helpPage(tr("/red-eye-removal.php"), QStringLiteral("headers"))
                                        + engine->utmCampaign());
}

// Nothing is baked here: the glamour values stay in the preset and can still be changed.
void MainWindow::enterGlamour()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // The face search may still be running. Waiting for it first means that the backup and the
    // face count below see the faces it found.
    if (FaceRecognize *faces = engine->faceRecognize())
        faces->waitAndFillPreset();
    glamourWidget->backupPreset();
    // With no face or one there is nothing to choose between, so the box is ticked; with two or
    // more it stays as the user left it. The box is found by its object name, so renaming it in
    // the form would make findChild return null here.
    if (doc->preset.glamourPresets.size() < 2)
        glamourWidget->findChild<QCheckBox *>(QStringLiteral("allFaceCheckBox"))->setChecked(true);
    // The presets are fetched once, while the panel has none. The wait blocks until the loader is
    // done, so the list is complete when it is copied over.
    if (glamourWidget->presetsEmpty()) {
        if (GlamourLoader *loader = engine->glamourLoader()) {
            loader->wait();
            glamourWidget->setPresets(loader->presets);
        }
    }
    glamourWidget->refreshPresetList();
    controlLayout->setCurrentWidget(glamourWidget);
    engine->setMode(ToolMode::Glamour);
}

// Closes the current tool first, and a refused close leaves everything as it was. The document is
// looked up afterwards, because closing a tool may change it.
void MainWindow::enterFacePlastic()
{
    if (!closeCurrMode(true))
        return;
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    if (FaceRecognize *faces = engine->faceRecognize())
        faces->waitAndFillPreset();
    facePlasticWidget->backupPreset();
    const int count = doc->preset.glamourPresets.size();
    if (count < 2)
        facePlasticWidget->findChild<QCheckBox *>(QStringLiteral("allFaceCheckBox"))->setChecked(true);
    // Without faces the box is ticked above, yet this call is skipped. With one face the box is
    // ticked and the controls are shown. With three faces it depends on the user's earlier choice.
    if (facePlasticWidget->isAllFacesChecked() && count > 0)
        facePlasticWidget->setControlsVisible(true);
    facePlasticWidget->loadFaceValues(doc->preset);
    controlLayout->setCurrentWidget(facePlasticWidget);
    engine->setMode(ToolMode::FacePlastic);
}

// The panel is shown and activated before the bake, so a failed bake has to switch back to the
// retouch panel before returning.
void MainWindow::enterColoring()
{
    Engine *engine = Engine::instance();
    if (!engine->currentDocument())
        return;
    controlLayout->setCurrentWidget(coloringWidget);
    coloringWidget->activate();
    if (!engine->rasterize()) {
        qDebug().noquote() << LogColor::Warning << "can't bake the photo for colouring";
        controlLayout->setCurrentWidget(retouchWidget);
        return;
    }
    coloringWidget->doInnerValueChanged();
    Document *doc = engine->currentDocument();
    setPreset(doc->preset);
    engine->setMode(ToolMode::Coloring, true);
    doc = engine->currentDocument();
    colorCorrectionWidget->setPreset(doc->preset);
    // State 1 does not outlast this change of picture: it is set to 0 and the panel is loaded
    // again to match. The restore and colorize commands do the same.
    if (doc->preset.state == 1) {
        doc->preset.state = 0;
        colorCorrectionWidget->setPreset(doc->preset);
    }
    // Through the history's own rule, so the redo tail is dropped and the limit kept.
    engine->addToHistory();
    // The GPU goes off after the bake and the history entry, and the panel keeps the earlier
    // state. From here on the CPU view is addressed directly.
    coloringWidget->gpuWasOn = AppConfig::instance().useGpu;
    if (coloringWidget->gpuWasOn)
        preferencesWidget->setGpuChecked(false);
    cpuView->setCursor(Qt::BlankCursor);
    cpuView->repaint();
    emit coloringWidget->setQuestionLink(helpPage(tr("/kolorizaciya-foto.php"), QStringLiteral("headers"))
                                         + engine->utmCampaign() + QStringLiteral("#video"));
    // The tip only points to the video: with a placeholder page it would point nowhere.
    const QString video = helpPage(tr("/kolorizaciya-foto.php"), QStringLiteral("panels")) + engine->utmCampaign()
                          + QStringLiteral("#video");
    if (!isPlaceholderAddress(QUrl(video, QUrl::TolerantMode)))
        tutorialWidget->showTip(tr("How to manually adjust the coloring of black and white photos? Watch the video."),
                                video);
}

// Sun rays are worked on without the GPU and over the unbaked document. The generator must have
// its image before the panel is entered.
void MainWindow::enterSunrays()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    sunraysWidget->gpuWasEnabled = AppConfig::instance().useGpu;
    if (sunraysWidget->gpuWasEnabled)
        preferencesWidget->setGpuChecked(false);
    ui->actionUse_GPU->setEnabled(false);
    if (QWidget *view = activeView())
        view->setCursor(Qt::CrossCursor);
    // The quick work copy first: the panel's first compute would otherwise scale the whole
    // photo smoothly for a copy replaced right after.
    engine->raysGenerator()->setImage(doc->preset.mainImg);
    sunraysWidget->enterTool();
    controlLayout->setCurrentWidget(sunraysWidget);
    engine->setMode(ToolMode::Sunrays, true);
    // The mode change may have altered the working image, so the document is read again and the
    // generator gets its image anew before the rays are computed from it. The final compute then
    // renders with those rays.
    doc = engine->currentDocument();
    engine->raysGenerator()->setImage(doc->preset.mainImg);
    engine->raysGenerator()->computeRays(doc->preset.mainImg, doc->preset.sunraysPreset, doc, false);
    engine->compute();
    showNavigatePopup();
}

// The clipart button offers a picture from a file or from the catalogue.
void MainWindow::enterClipart()
{
    if (!Engine::instance()->currentDocument())
        return;
    // popup returns at once and the choice arrives later, so the menu has to live on the heap. It
    // deletes itself when closed.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(QApplication::font());
    menu->addAction(QIcon(QStringLiteral(":/resources/icons/18/open.png")), tr("Overlay image from file"), this,
                    &MainWindow::enterClipartFromFile);
    menu->addAction(tr("Add clipart from catalog"), this, &MainWindow::enterClipartFromCatalog);
    menu->popup(QCursor::pos());
}

// ---------------------------------------------------------------------------------------------
// Restore and colorize.

namespace {

// The busy dialog, 160 pixels left of the window's centre.
void placeBusyDialog(BatchLoadingDialog &dialog, const QRect &window)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setBusyMode();
    // The width is read after setBusyMode, which may change it. For a window from 0 to 1919 and a
    // dialog 400 wide, x is 959 - 160 - 200 = 599. The height is centred without an offset.
    const int x = (window.left() + window.right()) / 2 - 160 - dialog.width() / 2;
    const int y = (window.top() + window.bottom()) / 2 - dialog.height() / 2;
    dialog.move(x, y);
    dialog.show();
    // Lets the dialog paint itself before the caller starts work that blocks the event loop.
    QCoreApplication::processEvents();
}

// The busy dialog and the colorize question have no parent: once they are gone no window is
// active, and the first key after the command (Ctrl+Z) went nowhere. The window takes the keys
// back, unless another window of the program has them by then. The activation is delivered at
// once: left queued, it could reach a window deleted meanwhile.
class KeysBackWhenDone {
public:
    // Make this object before the dialogs in a command. Locals are destroyed in reverse order, so
    // its destructor then runs after they are gone and can see whether a window is active.
    explicit KeysBackWhenDone(QWidget *window) : m_window(window) {}
    ~KeysBackWhenDone()
    {
        if (!m_window || !m_window->isVisible() || QApplication::activeWindow())
            return;
        m_window->activateWindow();
        BusyWait::settle();
    }
    // A copy would activate the window once more at its own end, so copying is ruled out.
    KeysBackWhenDone(const KeysBackWhenDone &) = delete;
    KeysBackWhenDone &operator=(const KeysBackWhenDone &) = delete;

private:
    // Becomes null by itself if the window is deleted during the command, which the destructor
    // tests first.
    QPointer<QWidget> m_window;
};

// The new image becomes every working copy and the crop covers it whole.
void takeResult(Preset &p, const QImage &result)
{
    // QImage shares its data, so these assignments hold one buffer until one of them is written
    // to.
    p.mainImg = result;
    p.originImg = result;
    p.mainFileImg = result;
    const QRect rect = result.rect();
    // Built from width and height because QRect's right edge is one less than the width: a result
    // of 4000 x 3000 gives (0, 0, 4000, 3000), where right() would give 3999.
    p.cropPreset.rect = QRectF(rect.x(), rect.y(), rect.width(), rect.height());
    p.croppedFileImg = result;
}

// The picture was replaced by one of another size: a view that showed the whole photo shows the
// whole new one (the zoom box follows the new scale); a zoom the user chose is kept.
void showReplacedPicture(Engine *engine)
{
    // A fit factor above zero marks a view fitted to the photo. At zero the scale is kept and the
    // view is just refreshed.
    if (engine->fitFactor > 0)
        engine->fitInView(0.99f);
    else
        engine->moved(true);
}

} // namespace

// Starts a search on the present working image and does not wait for it; the face tools do that
// through waitAndFillPreset. Does nothing if there is no recogniser or document, or if detection
// is off.
void MainWindow::recognizeFaces()
{
    Engine *engine = Engine::instance();
    FaceRecognize *faces = engine->faceRecognize();
    const Document *doc = engine->currentDocument();
    if (!faces || !doc || !FaceRecognize::detectionEnabled())
        return;
    // Shared, not copied: an edit detaches the document's image, and the search lets go of it
    // as soon as it has its reduced copy.
    faces->recognize(doc->preset.mainImg);
}

// Bakes the photo, runs the restoration on a worker thread and puts the result in place of the
// picture. A failed bake, a null result or a missing document ends the command before anything is
// replaced.
void MainWindow::restoreCommand()
{
    Engine *engine = Engine::instance();
    if (!engine->currentDocument() || !closeCurrMode(true))
        return;
    // Declared ahead of the dialog, so it is destroyed after it.
    KeysBackWhenDone keysBack(this);
    // The worker is polled with the loop turning: whatever would open or close a photo meanwhile
    // waits, so the result lands on the photo it was made from.
    const BusyWait::Holding hold;
    // Made before the bake and committed at the very end, so the early returns below leave the
    // step uncommitted.
    PictureReplaceStep step(engine);
    BatchLoadingDialog dialog;
    dialog.speed = 0.5;
    dialog.setText(tr("Restoring..."));
    placeBusyDialog(dialog, geometry());
    if (!engine->rasterize()) {
        qDebug().noquote() << LogColor::Warning << "can't bake the photo for restoration";
        dialog.close();
        return;
    }
    Document *doc = engine->currentDocument();
    if (!doc) {
        dialog.close();
        return;
    }
    // The worker writes here by reference, so the variable is left alone until the thread has
    // finished.
    QImage result;
    QElapsedTimer time;
    time.start();
    // The worker gets the picture shared, not copied: it only reads it, and a deep copy of a large
    // photo held the window.
    if (restoreJob) {
        const QImage input = doc->preset.mainImg;
        std::function<QImage(QImage)> job = restoreJob;
        QThread *worker = QThread::create([&result, job, input] { result = job(input); });
        worker->start(QThread::InheritPriority);
        // Looks every 100 ms and lets the window handle events in between. A job of 250 ms is
        // therefore noticed at about 300 ms.
        while (!worker->isFinished()) {
            QThread::msleep(100);
            QCoreApplication::processEvents();
        }
        // QThread::create hands the thread to its caller. It may be deleted now because the loop
        // has seen it finish.
        delete worker;
    } else {
        RestoreLibThread worker;
        worker.input = doc->preset.mainImg;
        worker.start(QThread::InheritPriority);
        while (!worker.isFinished()) {
            QThread::msleep(100);
            // The library reports its progress, so the dialog can follow it; the replaceable job
            // above offers no such figure.
            dialog.workDone(RestoreLib::progress());
            QCoreApplication::processEvents();
        }
        result = worker.output;
    }
    qDebug().noquote() << LogColor::Timing << "RestoreLib" << time.elapsed();
    // The wait handled events, so the document is fetched again and not taken from before.
    doc = engine->currentDocument();
    if (result.isNull() || !doc) {
        dialog.close();
        return;
    }
    takeResult(doc->preset, result);
    // Must follow takeResult, because the search reads the document's working image.
    recognizeFaces();
    dialog.close();
    engine->updateHistogram();
    colorCorrectionWidget->setPreset(doc->preset);
    if (doc->preset.state == 1) {
        doc->preset.state = 0;
        colorCorrectionWidget->setPreset(doc->preset);
    }
    if (AppConfig::instance().useGpu && glWidget)
        glWidget->setImage(doc->preset.mainImg);
    showReplacedPicture(engine);
    // Committed after the picture, panels and view are up to date, so the step takes in the
    // finished replacement.
    step.commit();
    BusyWait::settle();
}

// Follows restoreCommand step by step, with a pool thread as the worker, and ends by offering
// manual colouring.
void MainWindow::colorizeCommand()
{
    Engine *engine = Engine::instance();
    if (!engine->currentDocument() || !closeCurrMode(true))
        return;
    KeysBackWhenDone keysBack(this);
    // The worker is polled with the loop turning: whatever would open or close a photo meanwhile
    // waits, so the result lands on the photo it was made from.
    const BusyWait::Holding hold;
    PictureReplaceStep step(engine);
    BatchLoadingDialog dialog;
    dialog.speed = 1.0;
    placeBusyDialog(dialog, geometry());
    if (!engine->rasterize()) {
        qDebug().noquote() << LogColor::Warning << "can't bake the photo for colorization";
        dialog.close();
        return;
    }
    Document *doc = engine->currentDocument();
    if (!doc) {
        dialog.close();
        return;
    }
    const QImage input = doc->preset.mainImg;
    // A job set on the window takes the place of the engine's own colorize. It is copied, so the
    // worker does not depend on the member while it runs.
    std::function<QImage(QImage)> job = colorizeJob;
    if (!job)
        job = [](QImage image) { return Engine::colorize(image, true); };
    QFuture<QImage> future = QtConcurrent::run([job, input] { return job(input); });
    while (!future.isFinished()) {
        QThread::msleep(100);
        QCoreApplication::processEvents();
    }
    // result() would block if called too early; the loop above has already waited while keeping
    // the window alive.
    const QImage result = future.result();
    doc = engine->currentDocument();
    if (result.isNull() || !doc) {
        dialog.close();
        return;
    }
    takeResult(doc->preset, result);
    recognizeFaces();
    // Tint and temperature are written as preset values and not into the pixels, so the user can
    // still change them. The signal below must come after both.
    doc->preset.tintPreset.value = -8;
    doc->preset.temp.value = 4;
    emit engine->setPreset(doc->preset);
    dialog.close();
    engine->updateHistogram();
    colorCorrectionWidget->setPreset(doc->preset);
    if (doc->preset.state == 1) {
        doc->preset.state = 0;
        colorCorrectionWidget->setPreset(doc->preset);
    }
    if (AppConfig::instance().useGpu && glWidget)
        glWidget->setImage(doc->preset.mainImg);
    showReplacedPicture(engine);
    step.commit();
    BusyWait::settle();

    // Asked once the step is committed, so whatever the answer, the colorized picture is kept.
    YesNoDialog ask;
    ask.setShowBoxVisible(false);
    ask.setWindowTitle(tr("Colorize"));
    ask.setText(tr("If the result of turning a black-and-white photo into a color one does not completely suit you, "
                   "then you can modify the picture manually."));
    ask.setYesText(tr("Modify manually"));
    ask.setNoText(tr("Close"));
    ask.exec();
    if (ask.answer == 1)
        openTool(ToolMode::Coloring);
}
