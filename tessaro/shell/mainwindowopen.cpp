// Opening a photo: the one road every open takes (menu, start screen, recent list, folder strip,
// drop, command line, clipboard, tour), and the recent-photos menu around it.
#include "shell/mainwindow.h"
#include "tools/toolset.h"
#include "ui_mainwindow.h"

#include "algorithms/facerecognize.h"
#include "app/appconfig.h"
#include "app/busywait.h"
#include "app/logcolors.h"
#include "app/picturesfolder.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "engine/opencancel.h"
#include "gpu/glwidget.h"
#include "panels/debugwidget.h"
#include "panels/effectswidget.h"
#include "panels/lutwidget.h"
#include "gui/popupwidget.h"
#include "gui/yesnodialog.h"
#include "io/imagereader.h"
#include "panels/adjustmentbrushwidget.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "shell/mediawidgetarrow.h"
#include "panels/cropwidget.h"
#include "panels/curvewidget.h"
#include "panels/glamourwidget.h"
#include "panels/labelwidget.h"
#include "panels/rawpresetwidget.h"
#include "panels/spotremovalwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/modepanel.h"
#include "shell/preview.h"
#include "shell/searchwidget.h"
#include "shell/viewcontrolpanel.h"
#include "tools/crop.h"
#include "render/geometrycorrection.h"
#include "tools/geometry.h"
#include "tools/label.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedLayout>

#include <cmath>

namespace {

// Leads each open request through a gate, openImageAction, which lets openImageNow run once no
// work is in progress. That method settles the path, closes the current mode, waits for the engine
// and loads; it then shows a first frame before it asks about earlier edits or RAW profiles, and
// renders again with the answers. The file controls are off meanwhile, and each early return hands
// them back. The recent list lives in the settings: the open writes it there and the menu is
// rebuilt from there.
const QString kRecentKey = QStringLiteral("openRecent");
const int kRecentLimit = 10;

// Per-step times of one open, logged at its end.
struct OpenTiming {
    QElapsedTimer clock;
    QStringList entries;
    qint64 total = 0;

    void start() { clock.start(); }
    void restart() { clock.restart(); }
    // Books the time since the last restart or step under the label. QElapsedTimer::restart()
    // returns the span and begins the next in one call, so nothing falls between two steps. A bare
    // restart() throws its span away, which keeps the time spent in dialogs out of total.
    void step(const char *label)
    {
        const qint64 elapsed = clock.restart();
        entries << QStringLiteral("%1 %2 ms").arg(QLatin1String(label)).arg(elapsed);
        total += elapsed;
    }
};

// The recent list as stored, cut to the entries the menu shows: a list grown past that (by hand,
// by another program) costs no more than ten entries do.
QStringList recentList(const QSettings &settings)
{
    // A missing key reads as an empty list, which disables the recent menu and sends the file
    // dialog to the pictures folder.
    QStringList recent = settings.value(kRecentKey).toStringList();
    if (recent.size() > kRecentLimit)
        recent.erase(recent.begin() + kRecentLimit, recent.end());
    return recent;
}

// Turns jpg and png into "*.jpg *.png", the form a Qt file filter takes between its brackets.
QString patterns(const QStringList &extensions)
{
    QStringList out;
    out.reserve(extensions.size());
    for (const QString &extension : extensions)
        out << QStringLiteral("*.") + extension;
    return out.join(QLatin1Char(' '));
}

} // namespace

QString MainWindow::openFileFilter(bool all) const
{
    // The bracket is left open here because both returns close it: the short one with ")", the
    // long one with the ");;" that also parts one filter from the next.
    const QString images = tr("Images") + QStringLiteral(" (") + patterns(Engine::imageExtensions());
    if (!all)
        return images + QStringLiteral(")");
    return tr("All images") + QStringLiteral(" (") + patterns(Engine::supportedExtensions()) + QStringLiteral(");;")
           + images + QStringLiteral(");;") + tr("RAW") + QStringLiteral(" (") + patterns(Engine::rawExtensions())
           + QStringLiteral(");;") + tr("All formats") + QStringLiteral(" (*)");
}

void MainWindow::openImageFromPreviewPanel(QString path)
{
    Document *doc = Engine::instance()->currentDocument();
    // Choosing the photo that is already open must not load it again, as that would run the whole
    // open and reset its state.
    if (!doc || path == doc->path)
        return;
    openImageAction(path, false);
}

void MainWindow::openImageAction(QString path, bool fromTutor)
{
    // Work set aside keeps writing into the open photo: a drop, a recent file or a paste meanwhile
    // opens once it is over.
    if (BusyWait::holdsRequests())
        qDebug().noquote() << LogColor::Warning << "open held until the work in progress is done:" << path;
    // The lambda may run long after this call has returned, so it holds its own copies of path and
    // fromTutor.
    BusyWait::whenFree(this, [this, path, fromTutor] { openImageNow(path, fromTutor); });
}

void MainWindow::openImageNow(QString path, bool fromTutor)
{
    // Reached only through the gate above, which queues a second open until this one has returned.
    Engine *engine = Engine::instance();
    // The face model loads while the photo is chosen and read; its first search would start it.
    if (FaceRecognize *faces = engine->faceRecognize(); faces && FaceRecognize::detectionEnabled())
        faces->startLoader();
    // Switches the file buttons and the strip's navigation together, so neither can ask for
    // another photo while this one is being opened.
    auto fileControls = [this](bool enabled) {
        ui->viewControlPanel->setFileButtonsEnabled(enabled);
        ui->previewWidget->setNavigationEnabled(enabled);
    };
    // To be called on each early return from here on, or the file controls stay disabled. It holds
    // fileControls by reference and so must not outlive this call.
    auto giveBack = [this, &fileControls] {
        fileControls(true);
        updateFileButtons();
    };

    fileControls(false);
    const bool tour = isTutorialPanelVisible();
    QSettings settings;
    QStringList recent = recentList(settings);
    QString startFolder;
    if (!recent.isEmpty()) {
        // This is the path of a photo, not of a folder: QFileDialog opens the folder it lies in
        // and selects the file.
        startFolder = recent.first();
    } else {
        startFolder = PicturesFolder::path();
    }
    // C:\pics\a.jpg becomes C:/pics/a.jpg, so that removeAll() further down finds the photo's old
    // entry whichever way the caller wrote the path.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));

    if (path.isEmpty()) {
        path = QFileDialog::getOpenFileName(this, tr("Open image"), startFolder, openFileFilter(true));
        if (path.isEmpty()) {
            giveBack();
            return;
        }
    }
    // Asked only after a path is known: dismissing the file dialog leaves the current mode as it
    // was.
    if (!closeCurrMode(true)) {
        giveBack();
        return;
    }

    OpenTiming timing;
    // The clock starts after the file dialog, so the time the user takes to choose does not count
    // as loading time.
    timing.start();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    ui->previewWidget->loadFolder(QFileInfo(path).absoluteDir().absolutePath());
    setCursor(Qt::WaitCursor);
    BusyWait::settle();
    timing.step("Start open load image");
    engine->waitAllProcess(true);
    timing.step("Engine::waitAllProcess");

    // The usage report concerns the photo being left, so it has to be made before open() puts
    // another document in its place.
    if (Document *previous = engine->currentDocument()) {
        UsageTracker *usage = UsageTracker::instance();
        if (previous->preset.autoImprove.value != 0)
            usage->setAutoResultApplied(true);
        usage->reportAutoCorrection();
        usage->resetAutoCorrection();
    }

    const Engine::OpenError result = engine->open(path);
    timing.step("Engine::open");

    // A cancelled open also comes back as OpenFailed, so this test must stand before the general
    // one, which would show the user an error for their own choice.
    if (result == Engine::OpenFailed && EngineOpen::lastOpenCancelled()) {
        // The user stopped it: the photo that was open stays, without a word.
        setCursor(Qt::ArrowCursor);
        giveBack();
        return;
    }
    if (result == Engine::OpenFailed) {
        setCursor(Qt::ArrowCursor);
        qDebug().noquote() << LogColor::Warning << "cant load image";
        sayCantLoad(this, path);
        giveBack();
        return;
    }

    // A reduced photo counts as opened: the popup only tells of it, and the open goes on.
    if (result == Engine::OpenReduced && resizePopup) {
        resizePopup->resize(resizePopup->width(), 90);
        resizePopup->setShowAgainVisible(false);
        resizePopup->showHint();
        resizePopup->hideAfter(5000);
    }

    // Stays set while the presets are reset and precomputed, and is cleared before the first fit.
    // Nothing returns in between; a return added there would have to clear the flag itself.
    engine->opening = true;
    Document *doc = engine->currentDocument();
    ui->verticalViewScrollBar->hide();
    ui->horizontalViewScrollBar->hide();
    colorCorrectionWidget->basicCorrectionWidget()->hideAutoControls();
    if (debugWidget) {
        debugWidget->resetHdrSlider();
        debugWidget->applyToPreset(doc->initialPreset);
    }
    doc->initialPreset.prepare();
    const QImage &working = doc->preset.mainImg;
    // The starting crop covers the whole working image, so it cuts nothing off: 6000 by 4000 gives
    // the rectangle 0, 0, 6000, 4000.
    doc->initialPreset.cropPreset.rect = QRectF(0, 0, working.width(), working.height());
    resetPreset();
    timing.step("Init presets");

    const bool gpu = AppConfig::instance().useGpu && glWidget;
    // The histogram reduces the whole photo: it gets it once the first frame is shown.
    if (gpu) {
        viewLayout->setCurrentWidget(glWidget);
        engine->precomputeWithoutHistogram(true);
    } else {
        engine->precomputeWithoutHistogram(true);
        timing.step("Engine::precompute");
        // The CPU view is raised only when its renderer is done, so it does not come up with a
        // frame still in the making.
        cpuRenderer->waitForRender();
        viewLayout->setCurrentWidget(cpuView);
    }
    timing.step("Precompute & init presets");
    // The document is asked for again after the long steps, here and further down, instead of
    // relying on a pointer fetched before them.
    doc = engine->currentDocument();
    if (glWidget)
        glWidget->setSourceImage(doc->images[DocumentImage::Source]);
    if (glWidgetOrigin)
        glWidgetOrigin->setSourceImage(doc->images[DocumentImage::Source]);
    if (glWidget || glWidgetOrigin)
        timing.step("GlWidget set images");

    // Removing before prepending moves a known photo to the front without a duplicate: a, b, c
    // becomes b, a, c when b is opened. With ten entries stored, a new photo pushes out the last.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentLimit)
        recent.removeLast();
    // In a tour the list is not stored, and since fillRecentMenu() reads the settings, the tour's
    // photo does not show up in the menu either.
    if (!tour)
        settings.setValue(kRecentKey, recent);
    fillRecentMenu();

    setWindowTitle(tr("Tessaro") + QStringLiteral(" - ") + QFileInfo(path).fileName());
    if (tour)
        resetWindowTitle();
    timing.step("Path & main widget init");

    engine->opening = false;
    engine->fitInViewUpd(0.99f, false);
    // Handed over before view100() is called, so the panel gets the scale of the fit even for a
    // small photo.
    ui->viewControlPanel->setFitScale(doc->viewScale);
    // A photo smaller than the view would be enlarged by the fit. At a scale of 1.6 it is shown at
    // 100% instead; at 0.4 the fit stands and is computed.
    if (doc->viewScale > 1.0f)
        engine->view100();
    else
        engine->compute();
    emit engine->zoomChanged();
    timing.step("Fit image");

    if (engine->lastOpenedRaw) {
        // A previous photo's grid and result must never be applied to this one.
        if (rawPresetWidget)
            rawPresetWidget->clear();
        // The profiles are asked for here, well ahead of the dialog that needs them;
        // rawPresetsWait() further down makes sure they have arrived.
        engine->loadRawPresets();
    }
    timing.restart();
    usedToolsNoticeShown = false;

    ui->viewControlPanel->setEnabled(true);
    ui->modePanel->setGroupButtonsEnabled(true);
    ui->controlWidget->setEnabled(true);
    // No edit has been made yet, so reset, return to original, undo and redo go off while the
    // other actions come on.
    ui->viewControlPanel->setResetEnabled(false);
    ui->actionReturn_to_original->setEnabled(false);
    for (QAction *action : {ui->actionSave, ui->actionResize_and_save, ui->menuFast_export->menuAction(),
                            ui->actionPrint, ui->actionSet_as_wallpaper})
        action->setEnabled(true);
    ui->menuFast_export->setEnabled(true);
    ui->actionUndo->setEnabled(false);
    ui->actionRedo->setEnabled(false);
    for (QAction *action : {ui->actionZoom_in, ui->actionZoom_out, ui->actionFit_in_view, ui->action100,
                            ui->actionUse_GPU})
        action->setEnabled(true);
    ui->menuTools->setEnabled(true);
    ui->menuRetouch->setEnabled(true);
    ui->menuEffects->setEnabled(true);
    if (searchWidget)
        searchWidget->setEnabled(true);

    effectsWidget->clearSelection();
    // The limit is shared by all labels and follows the photo: an original 4000 pixels high sets
    // it to 4000. It must be set before updateMaxSize(), which would otherwise work with the
    // previous photo's height.
    Label::maxTextSize = doc->preset.originImg.height();
    labelWidget->updateMaxSize();
    curveWidget->resetChannelBox();
    curveWidget->resetPresetComboBox();
    glamourWidget->setManualSkinTone(false);
    glamourWidget->clearPresets();
    // A 3000 by 4000 photo starts with the vertical crop, a 4000 by 3000 or a square one without
    // it.
    cropWidget->setVerticalChecked(doc->preset.mainImg.width() < doc->preset.mainImg.height());
    cropWidget->resetRatio();
    timing.step("Init all widgets");

    engine->moved(true);
    engine->waitRenderer();
    BusyWait::settle();
    timing.step("Engine::moved & wait");
    // The first frame is on screen: now the histogram's reduction of the photo.
    engine->updateHistogram();
    timing.step("Engine::updateHistogram");

    doc = engine->currentDocument();
    if (!doc) {
        setCursor(Qt::ArrowCursor);
        giveBack();
        return;
    }
    // Before the resume read: it waits for these faces to carry their stored values.
    recognizeFaces();
    bool restore = false;
    // The question is put only for an ordinary open. With fromTutor the stored edits are restored
    // unasked, and in a tour without it they are left alone.
    if (!fromTutor && engine->canRestored(path) && !tour) {
        YesNoDialog dialog(this);
        dialog.setText(tr("You have already worked with this photo.\nContinue editing?\n"));
        dialog.setModal(true);
        dialog.setWindowTitle(windowTitle());
        dialog.setShowBoxVisible(true);
        dialog.setYesText(tr("Yes"));
        dialog.setNoText(tr("No"));
        dialog.focusYesButton();
        // A remembered answer takes the place of the dialog, which is then not shown. Only the
        // value 1 restores; any other answer opens the photo without its earlier edits.
        if (!dialog.loadRememberedAnswer())
            dialog.exec();
        restore = dialog.answer == 1;
    }

    // Drops the time of the face search and of the dialog from the log.
    timing.restart();
    if (restore || fromTutor) {
        engine->restoreDocument(doc);
        engine->precompute(true);
        timing.step("Engine::restore");
    }
    timing.step("Engine::loadEffects (wait)");

    doc = engine->currentDocument();
    if (!engine->hasRegionEdits()) {
        if (doc->preset.cropPreset.isValid()) {
            // A restored preset can carry a crop, which has to be carried out before the image
            // goes to the GPU view and before the history starts.
            toolSet->cropTool()->crop(true);
            timing.step("Engine::crop");
        }
        if (!AppConfig::instance().useGpu) {
            engine->geometryCorrection()->compute(doc);
            timing.step("Engine::geometry");
        }
    }
    if (AppConfig::instance().useGpu && glWidget) {
        // Comes after the restore and the crop, so the GPU view receives mainImg as they left it.
        glWidget->setImage(doc->preset.mainImg);
        timing.step("GlWidget set images 2");
    }
    const TonePreset &tone = doc->preset.tonePreset;
    // The texture is needed only when the tone shows at all, is in mode 1 and names a picture.
    if (tone.opacity > 0 && tone.mode == 1 && !tone.imgName.isEmpty()) {
        engine->toneTextureUpdate(false);
        timing.step("Engine::toneTextureUpdate");
    }
    // Undo begins at the restored and cropped state. A RAW profile chosen below is added after
    // this, as a step of its own that can be undone.
    engine->resetHistory();

    // Profiles are offered only for a RAW photo opened afresh: after a restore, setPreset() would
    // replace the edits just brought back.
    if (engine->lastOpenedRaw && !restore && !fromTutor) {
        engine->rawPresetsWait();
        // Without a single RAW profile the dialog would offer nothing to choose.
        if (!rawPresetWidget->hasPresets()) {
            qDebug().noquote() << LogColor::Warning << "no RAW profiles in rawPresets";
        } else {
            if (ImageReader *reader = engine->imageReader())
                rawPresetWidget->setCameraInfo(reader->metadata());
            // An accepted dialog whose preset holds no image changes nothing, so an empty preset
            // cannot take the place of the photo.
            if (rawPresetWidget->exec() == QDialog::Accepted && !rawPresetWidget->preset.mainImg.isNull()) {
                setPreset(rawPresetWidget->preset);
                engine->addToHistory();
            }
        }
    }

    doc = engine->currentDocument();
    // The Effects page keeps presets to compare with and to go back to; unless taken anew they
    // would belong to the previous photo.
    if (engine->mode() == ToolMode::Effects) {
        effectsWidget->comparePreset = doc->preset;
        effectsWidget->backup = doc->preset;
        effectsWidget->hideStrengthSlider();
        effectsWidget->placeStrengthSlider();
    } else if (engine->mode() == ToolMode::Lut) {
        lutWidget->hideOpacitySlider();
        lutWidget->placeOpacitySlider();
    }

    timing.restart();
    engine->moved(true);
    timing.step("Engine::moved 2");
    checkGpuWindow();

    // The scale is a divisor below, so a zero or negative one is replaced by 1.
    const float scale = doc->viewScale > 0 ? doc->viewScale : 1.0f;
    labelWidget->setTextSize(int(0.1 * doc->mainVisibleRect.height() / scale));
    // Brush sizes count in photo pixels: at a scale of 0.25 the size becomes 20 / 0.25 = 80, which
    // looks like 20 on screen.
    const int brush = int(20 / scale);
    spotRemovalWidget->setSize(brush);
    healingBrushWidget->setSize(brush);
    adjustmentBrushWidget->setSize(brush);

    fileControls(true);
    if (firstOpenedExtension.isEmpty())
        firstOpenedExtension = engine->lastSuffix;
    // Repeated because the restore, the crop or a RAW profile may have changed the picture since
    // the first histogram.
    engine->updateHistogram();
    setCursor(Qt::ArrowCursor);
    timing.step("init other widgets & updateHistogramImages 2");

    for (const QString &entry : qAsConst(timing.entries))
        qDebug().noquote() << LogColor::Timing << entry;
    if (timing.total != 0)
        qDebug().noquote() << LogColor::Timing << QStringLiteral("Full load image %1 ms").arg(timing.total);

    // Without a stored choice the strip stays hidden; setPreviewVisible() writes this key.
    ui->previewWidget->setVisible(settings.value(QStringLiteral("previewWidgetVisible"), false).toBool());
    ui->viewControlPanel->setFileButtonChecked(ui->previewWidget->isVisible());
    ui->previewWidget->selectFile(path);
    updateFileButtons();

    if (engine->mode() == ToolMode::Effects)
        engine->prepareEffectPreviews();
    if (mediaWidgetArrow && colorCorrectionWidget && !isTutorialPanelVisible()
        && !QSettings().contains(QStringLiteral("MediaWidgetArrow")))
        mediaWidgetArrow->showNear(colorCorrectionWidget->colorizeButton());
}

// ---------------------------------------------------------------------------------------------
// The recent-photos menu and the folder strip's previous and next photo.

void MainWindow::fillRecentMenu()
{
    // The menu shows what is stored, so a change to the list has to be written to the settings
    // before this is called.
    const QStringList recent = recentList(QSettings());
    QMenu *menu = ui->menuOpen_recent;
    menu->setEnabled(!recent.isEmpty());
    menu->clear();
    for (const QString &path : recent) {
        // An empty entry would reach openImageNow() as an empty path, which there means asking
        // with the file dialog.
        if (path.isEmpty())
            continue;
        QAction *action = menu->addAction(path);
        connect(action, &QAction::triggered, this, [this, path] { openImageAction(path, false); });
    }
    menu->addSeparator();
    QAction *clear = menu->addAction(tr("Clear recent file list"));
    connect(clear, &QAction::triggered, this, [this] {
        QSettings().remove(kRecentKey);
        fillRecentMenu();
    });
}

void MainWindow::fileLeftButtonPressed()
{
    ui->previewWidget->setBackCurrentItem();
    updateFileButtons();
}

void MainWindow::fileRightButtonPressed()
{
    ui->previewWidget->setNextCurrentItem();
    updateFileButtons();
}

void MainWindow::sayCantLoad(QWidget *parent, const QString &name)
{
    QMessageBox box(QMessageBox::Warning, tr("Warning"), tr("Can't load file: ") + name, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("     OK     "), QMessageBox::AcceptRole);
    // Blocks until the box is closed, so openImageNow() gives the file controls back only after
    // the user has seen the message.
    box.exec();
}
