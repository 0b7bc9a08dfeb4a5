// The batch launcher: picks photos and an output folder and hands them to the batch dialog.
#include "shell/batchcommand.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QSettings>
#include <QWidget>

#include "app/busywait.h"
#include "app/picturesfolder.h"
#include "engine/engine.h"
#include "engine/mainwindowlinks.h"
#include "shell/batchloadingdialog.h"

namespace {

// Looks the text up under the context "Engine" instead of one of its own, so every string passed
// here has to exist in that context to come out translated; otherwise translate() returns the
// source text.
QString tr(const char *text)
{
    // The engine's context keeps the existing translations.
    return QCoreApplication::translate("Engine", text);
}

} // namespace

void BatchCommand::run(Engine *engine, QWidget *window)
{
    if (window)
        window->setCursor(Qt::WaitCursor);
    BusyWait::settle();
    engine->waitAllProcess(false);
    if (window)
        window->setCursor(Qt::ArrowCursor);

    QSettings settings;
    const QString pictures = PicturesFolder::path();

    QString photoStart = settings.value(QStringLiteral("lastBatch")).toString();
    if (photoStart.isEmpty())
        photoStart = pictures;
    const MainWindowLinks &links = mainWindowLinks();
    const QString filter = links.openFileFilter ? links.openFileFilter(window, false) : QString();
    const QStringList files =
        QFileDialog::getOpenFileNames(window, tr("Open images"), photoStart, filter);
    if (files.isEmpty())
        return;
    // Stores the first photo's full path, not its folder: given a file, the picker opens in that
    // file's folder with it selected.
    settings.setValue(QStringLiteral("lastBatch"), files.first());

    QString folderStart;
    if (settings.contains(QStringLiteral("lastSave")))
        folderStart = settings.value(QStringLiteral("lastSave")).toString() + QLatin1Char('/');
    else
        folderStart = pictures + QLatin1Char('/');
    const QString folder = QFileDialog::getExistingDirectory(
        window, tr("Choose folder for saving..."), folderStart, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    settings.setValue(QStringLiteral("lastSave"), folder);

    BatchLoadingDialog dialog(window);
    // The job has to be set before exec(), because showing the dialog starts the batch thread,
    // which works on these values.
    dialog.setBatch(files, folder, true);
    dialog.setWindowTitle(tr("Wait, your photo is processing"));
    if (window) {
        // Centres the dialog on the window: x 100, width 1000 and a dialog 400 wide give 100 + 500
        // - 200 = 400.
        dialog.move(window->x() + window->width() / 2 - dialog.width() / 2,
                    window->y() + window->height() / 2 - dialog.height() / 2);
    }
    // batchFinished() accepts the dialog once the thread ends, however it ended.
    if (dialog.exec() == QDialog::Accepted && links.showInExplorerPopup)
        links.showInExplorerPopup(folder + QLatin1Char('/'));
}
