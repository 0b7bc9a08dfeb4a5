// File, image and clipboard commands of the main window: saving and exporting, user effects,
// printing, the wallpaper, the clipboard, dropping a file and turning the whole image.
#include "shell/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/appconfig.h"
#include "app/wholefile.h"
#include "app/busywait.h"
#include "app/logcolors.h"
#include "app/ownfolder.h"
#include "app/picturesfolder.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/effectswidget.h"
#include "gui/enterstrdialog.h"
#include "gui/loadingdialog.h"
#include "io/imagereader.h"
#include "notices/noticescheduler.h"
#include "shell/tutorialpanel.h"
#include "notices/startupwidget.h"
#include "shell/tutorialwidget.h"
#include "shell/mediawidgetarrow.h"
#include "engine/appservices.h"
#include "panels/cropwidget.h"
#include "render/cpurenderer.h"
#include "render/viewscale.h"
#include "shell/preferenceswidget.h"
#include "shell/resizedialog.h"
#include "shell/savedialog.h"
#include "shell/savetarget.h"
#include "shell/searchwidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QStackedLayout>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QTransform>
#include <QUrl>

#include <climits>

namespace {

// The system's reason a save could not write its file, on a line of its own ("No space left on
// device"); empty when there is none.
QString saveFailureReason()
{
    const ImageReader *writer = Engine::instance()->imageReader();
    const QString reason = writer ? writer->saveError() : QString();
    return reason.isEmpty() ? QString() : QStringLiteral("\n") + reason;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Saving and exporting.

void MainWindow::saveImageAction(QString format, bool resize)
{
    // The save reads one photo from its first dialog to its last byte: it waits for an open going
    // on, and an open asked for during its dialogs waits for it.
    BusyWait::whenFree(this, [this, format, resize] { saveImageNow(format, resize); });
}

void MainWindow::saveImageNow(const QString &format, bool resize)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    if (!closeCurrMode(true))
        return;
    engine->moved(true);
    BusyWait::settle();
    doc = engine->currentDocument();
    if (!doc)
        return;

    if (resize) {
        const int dpi = engine->imageReader() ? engine->imageReader()->dpi() : 0;
        resizeDialog->setImageSize(doc->preset.mainImg.width(), doc->preset.mainImg.height(), dpi);
        if (resizeDialog->exec() != QDialog::Accepted)
            return;
        engine->resizeUnit = resizeDialog->unit;
        engine->resizeDpi = resizeDialog->dpi;
        engine->resizeWidth = resizeDialog->width;
        engine->resizeHeight = resizeDialog->height;
        engine->resizeInterpolation = resizeDialog->interpolation;
        engine->resizeSharpen = resizeDialog->sharpen;
    } else {
        engine->resizeUnit = -1;
    }

    // The full-size render starts now and runs while the file is chosen: the options dialog (or,
    // for the other formats, the write) finds the picture ready or on its way. Nothing can edit
    // the photo while the modal dialogs are open.
    SaveDialog dialog(this);
    dialog.startPreparing();

    const QFileInfo file(doc->path);
    QString suffix = file.suffix();
    static const QStringList known{QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp"),
                                   QStringLiteral("tif"), QStringLiteral("tiff")};
    if (!known.contains(suffix, Qt::CaseInsensitive))
        suffix = QStringLiteral("jpg");
    if (!format.isEmpty())
        suffix = format;

    QSettings settings;
    QString folder;
    if (settings.contains(QStringLiteral("lastSave"))) {
        folder = settings.value(QStringLiteral("lastSave")).toString() + QLatin1Char('/');
    } else {
        folder = PicturesFolder::path() + QLatin1Char('/');
    }
    const QString proposed = folder + file.completeBaseName() + tr("_edited") + QLatin1Char('.') + suffix;

    const QString jpeg = tr("JPEG (*.jpg *.jpeg)");
    const QString png = tr("PNG (*.png)");
    const QString bmp = tr("BMP (*.bmp)");
    const QString tiff = tr("TIFF (*.tif *.tiff)");
    const QString lower = suffix.toLower();
    QString selected = jpeg;
    if (lower == QLatin1String("png"))
        selected = png;
    else if (lower == QLatin1String("bmp"))
        selected = bmp;
    else if (lower == QLatin1String("tif") || lower == QLatin1String("tiff"))
        selected = tiff;
    const QString filter = jpeg + QStringLiteral(";;") + png + QStringLiteral(";;") + bmp + QStringLiteral(";;") + tiff;

    QString path = QFileDialog::getSaveFileName(this, tr("Save image"), proposed, filter, &selected);
    if (path.isEmpty() || !SaveTarget::confirmLinked(this, path))
        return;

    const QString chosenSuffix = QFileInfo(path).suffix();
    if (chosenSuffix.contains(QLatin1String("jpg"), Qt::CaseInsensitive)
        || chosenSuffix.contains(QLatin1String("jpeg"), Qt::CaseInsensitive)) {
        // The dialog is usable at once; the render, if still running, ends meanwhile.
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.finishPreparing();
        dialog.waitSizeCalculator();
    } else {
        dialog.finishPreparing();
    }
    settings.setValue(QStringLiteral("lastSave"), QFileInfo(path).absoluteDir().absolutePath());

    // Pixels and metadata both come from the photo the dialogs were opened for.
    if (engine->currentDocument() != doc) {
        qDebug().noquote() << LogColor::Warning << "the photo changed during the save: not saved";
        return;
    }
    // The dialog holds the rendered picture: the save writes that one. A long write (a large PNG
    // or TIFF) shows the busy box.
    bool written = false;
    {
        const DelayedBusyBox busy(this);
        written = dialog.savedImage().isNull() ? engine->save(path, dialog.quality)
                                               : dialog.writeSaved(path, dialog.quality);
    }
    if (written) {
        showInExplorerPopup(path);
    } else {
        qDebug().noquote() << LogColor::Warning << "can't save image";
        QMessageBox::warning(this, tr("Warning"), tr("Can't save image by this path: ") + path + saveFailureReason(),
                             QMessageBox::Ok);
    }
    if (AppConfig::instance().useGpu) {
        engine->precompute(true);
        engine->moved(true);
    }
}

// The highest number among the "<n>.json" names, 0 when there is none.
static int highestEffectNumber(const QDir &folder)
{
    int highest = 0;
    const QStringList names = folder.entryList({QStringLiteral("*.json")}, QDir::NoFilter, QDir::NoSort);
    for (const QString &name : names) {
        bool ok = false;
        const int value = name.section(QLatin1Char('.'), 0, 0).toInt(&ok, 10);
        if (ok && value > highest)
            highest = value;
    }
    return highest;
}

void MainWindow::saveEffectAction()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;

    EnterStrDialog dialog(this);
    dialog.setLabelText(tr("Name:"));
    dialog.setWindowTitle(tr("Save effect"));
    dialog.setCategories(effectsWidget->categories());
    dialog.setCategoryVisible(false);
    dialog.setModal(true);
    dialog.exec();
    if (!dialog.accepted)
        return;
    const QString name = dialog.text();
    if (name.isEmpty()) {
        QMessageBox::warning(this, tr("Warning"), tr("The name must be entered"), QMessageBox::Ok);
        return;
    }
    doc = engine->currentDocument();
    if (!doc)
        return;

    QJsonObject json;
    json.insert(QStringLiteral("name"), name);
    doc->preset.effectToJson(json, doc->preset.mainImg.size());

    const QString folderPath = engine->appDataPath() + QStringLiteral("effects/");
    QDir().mkpath(folderPath);
    const QDir folder(folderPath);
    const int highest = highestEffectNumber(folder);
    if (highest == INT_MAX) {
        qDebug().noquote() << LogColor::Warning << "Couldn't open save file: no free effect number in" << folderPath;
        return;
    }
    const QString path = folder.absolutePath() + QLatin1Char('/') + QString::number(highest + 1) + QStringLiteral(".json");
    // A failed write must leave no half-written effect behind for the catalogue to trip on.
    QString error;
    if (!WholeFile::write(path, QJsonDocument(json).toJson(), &error)) {
        qDebug().noquote() << LogColor::Warning << "Couldn't open save file:" << path << error;
        return;
    }
    if (!dialog.alternativeChosen)
        engine->prepareEffectPreviews();
}

void MainWindow::showInExplorerPopup(QString path)
{
    tutorialWidget->hide();
    if (QFileInfo(path).isFile())
        tutorialWidget->showFolderTip(tr("The file was successfully saved. Open the folder with the file?"), path);
    else
        tutorialWidget->showFolderTip(tr("The files was successfully saved. Open the folder with the files?"), path);
}

// ---------------------------------------------------------------------------------------------
// Print and wallpaper.

void MainWindow::print()
{
    Engine *engine = Engine::instance();
    if (!engine->currentDocument())
        return;
    if (!closeCurrMode(true))
        return;
    engine->renderFinal();
    if (QImage *result = cpuRenderer->resultImage()) {
        if (!result->isNull())
            NoticeScheduler::instance()->showPrintDialog(*result);
    } else {
        qDebug().noquote() << LogColor::Warning << "can't render the image to print";
    }
    cpuRenderer->releaseResultImage();
}

bool MainWindow::setDesktopWallpaper(const QString &path)
{
    const QString uri = QUrl::fromLocalFile(path).toString();
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    bool ok = true;
    for (const QString &key : {QStringLiteral("picture-uri"), QStringLiteral("picture-uri-dark")}) {
        QProcess process;
        process.start(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, uri});
        // A desktop without its settings service must not hang the editor.
        bool done = process.waitForStarted(5000) && process.waitForFinished(10000);
        if (!done)
            process.kill();
        done = done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        // Older desktops have no dark key; only the main one decides.
        if (!done && key == QLatin1String("picture-uri"))
            ok = false;
    }
    return ok;
}

void MainWindow::setAsWallpaper()
{
    Engine *engine = Engine::instance();
    if (!engine->currentDocument())
        return;
    closeCurrMode(true);
    QString path = engine->appDataPath() + QStringLiteral("wallpaper.jpg");
    engine->resizeUnit = -1;
    // A link in the program's folder is replaced by the picture, never written through.
    if (OwnFolder::claimFile(engine->appDataPath(), path) && engine->save(path, 90)) {
        if (!setDesktopWallpaper(path))
            qDebug().noquote() << LogColor::Warning << "can't set wallpaper image";
    } else {
        qDebug().noquote() << LogColor::Warning << "can't save wallpaper image";
        QMessageBox::warning(this, tr("Warning"), tr("Can't save image by this path: ") + path + saveFailureReason(),
                             QMessageBox::Ok);
    }
}

// ---------------------------------------------------------------------------------------------
// Clipboard and dropping.

void MainWindow::checkPasteAction()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (mime && !mime->formats().isEmpty())
        ui->actionPaste->setEnabled(mime->hasImage());
    ui->actionCopy->setEnabled(Engine::instance()->currentDocument() != nullptr);
}

void MainWindow::copyAction() { Engine::instance()->copyImageToClipboard(); }

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty())
        return;
    const QString path = mime->urls().first().toLocalFile();
    for (const QString &extension : Engine::supportedExtensions()) {
        if (path.endsWith(extension, Qt::CaseInsensitive)) {
            event->acceptProposedAction();
            return;
        }
    }
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!mime || mime->urls().isEmpty())
        return;
    const QString path = mime->urls().first().toLocalFile();
    QTimer::singleShot(1, this, [this, path] { openImageAction(path, false); });
}

// ---------------------------------------------------------------------------------------------
// Turning the whole image.

void MainWindow::rotateImage(int degrees)
{
    Engine *engine = Engine::instance();
    if (engine->mode() == ToolMode::Crop) {
        if (degrees > 0)
            cropWidget->rotateRight();
        else
            cropWidget->rotateLeft();
        return;
    }
    if (!engine->currentDocument())
        return;
    // Input held back by the waits below arrives in this command's own event turns: whatever of
    // it would open or close a photo waits until the turn is done.
    const BusyWait::Holding hold;
    const bool gpuWasOn = AppConfig::instance().useGpu;
    if (gpuWasOn)
        preferencesWidget->setGpuChecked(false);
    // A failed render leaves the photo as it was; turning the unbaked image would lose edits.
    if (!engine->rasterize()) {
        gpuBack(gpuWasOn);
        return;
    }
    Document *doc = engine->currentDocument();
    if (!doc) {
        gpuBack(gpuWasOn);
        return;
    }
    emit engine->setPreset(doc->preset);

    const QImage upright = doc->preset.mainImg;
    const QRect rect = upright.rect();
    QTransform turn;
    turn.translate(rect.center().x(), rect.center().y());
    turn.rotate(degrees);
    // A large photo turns aside with the window painting.
    QImage turnedImage;
    // Its halves too: the view's reduction of the turned photo then starts from them.
    BusyWait::aside([&] {
        turnedImage = upright.transformed(turn, Qt::FastTransformation);
        prepareHalves(turnedImage);
    });
    // Nothing opens or closes a photo during the wait; should it have, the turn is not its own.
    const auto samePhoto = [&] {
        return engine->currentDocument() == doc && doc->preset.mainImg.cacheKey() == upright.cacheKey();
    };
    if (!samePhoto()) {
        gpuBack(gpuWasOn);
        return;
    }
    Preset &p = doc->preset;
    p.mainImg = turnedImage;
    p.croppedFileImg = p.mainImg;
    p.mainFileImg = p.mainImg;
    p.originImg = p.mainImg;
    p.croped = true;
    const QRect turned = p.mainImg.rect();
    p.cropPreset.rect = QRectF(turned.x(), turned.y(), turned.width(), turned.height());

    if (gpuWasOn)
        preferencesWidget->setGpuChecked(true);
    // The turn is its own undo step before anything that waited meanwhile runs: an undo typed
    // during the turn takes back this turn.
    engine->moved(true);
    engine->addToHistory();
    BusyWait::settle();
}

// ---------------------------------------------------------------------------------------------
// The guided tour.

void MainWindow::startTutorial(QString from)
{
    if (!tutorialPanel)
        return;
    if (!closeCurrMode(true))
        return;
    tutorialPanel->previewWasVisible = ui->previewWidget->isVisible();
    setPreviewVisible(false);
    tutorialPanel->savedUseGpu = AppConfig::instance().useGpu;
    preferencesWidget->setGpuChecked(false);
    preferencesWidget->savePreferences();
    BusyWait::settle();

    tutorialPanel->tourOrigin = from;
    tutorialPanel->showStep(1);
    tutorialPanel->showOver();
    // The colorize hint waits for the end of the tour: a click on the tour would dismiss it for good.
    if (mediaWidgetArrow)
        mediaWidgetArrow->hide();

    const QString localised = QStringLiteral("tutorials/sample_") + uiLanguage() + QStringLiteral(".jpg");
    openImageAction(QFileInfo::exists(localised) ? localised : QStringLiteral("tutorials/sample.jpg"), false);
}

void MainWindow::tutorialFinished()
{
    // It closes the photo: not under work set aside.
    BusyWait::whenFree(this, [this] { finishTutorial(); });
}

void MainWindow::finishTutorial()
{
    Engine *engine = Engine::instance();
    engine->closeDocument();
    for (QAction *action : {ui->actionSave, ui->actionResize_and_save, ui->menuFast_export->menuAction(),
                            ui->actionPrint, ui->actionSet_as_wallpaper, ui->actionUndo, ui->actionRedo,
                            ui->actionZoom_in, ui->actionZoom_out, ui->actionFit_in_view, ui->action100,
                            ui->actionReturn_to_original})
        action->setEnabled(false);
    ui->menuFast_export->setEnabled(false);
    ui->viewControlPanel->setEnabled(false);
    ui->modePanel->setGroupButtonsEnabled(false);
    // As before the first photo: the tools need one.
    for (QMenu *menu : {ui->menuTools, ui->menuRetouch, ui->menuEffects})
        menu->setEnabled(false);
    if (searchWidget)
        searchWidget->setEnabled(false);
    checkHistoryButtons();
    emit engine->zoomChanged();
    preferencesWidget->setGpuChecked(tutorialPanel ? tutorialPanel->savedUseGpu : AppConfig::instance().useGpu);
    preferencesWidget->savePreferences();
    BusyWait::settle();
    viewLayout->setCurrentWidget(startupWidget);
}
