// Leaving the open tool: applied as by its Apply button (background extraction is discarded), a
// usage event telling whether anything changed, and Return or Enter doing the same from the
// keyboard.
#include "shell/mainwindow.h"
#include "tools/toolrouter.h"
#include "tools/toolset.h"
#include "ui_mainwindow.h"
#include "shell/tutorialpanel.h"

#include "app/busywait.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "io/rawprocess.h"
#include "shell/preview.h"
#include "panels/effectswidget.h"
#include "panels/faceplasticwidget.h"
#include "panels/lutwidget.h"
#include "gui/popupwidget.h"
#include "gui/popupwidgetarrow.h"
#include "panels/sunrayswidget.h"
#include "notices/socialpoll.h"
#include "shell/tutorialwidget.h"
#include "panels/adjustmentbrushwidget.h"
#include "panels/clipartwidget.h"
#include "panels/coloringwidget.h"
#include "panels/cropwidget.h"
#include "panels/curvewidget.h"
#include "panels/denoisewidget.h"
#include "panels/fgextractwidget.h"
#include "panels/geometrywidget.h"
#include "panels/glamourwidget.h"
#include "panels/grainwidget.h"
#include "panels/patchwidget.h"
#include "panels/redeyeswidget.h"
#include "panels/spotremovalwidget.h"
#include "panels/tonewidget.h"
#include "panels/vignettingwidget.h"
#include "render/cpurenderer.h"
#include "tools/clipart.h"
#include "tools/label.h"

#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QSettings>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace {

// Ends the open tool and carries the window through its close. The tool's mode number drives it:
// toolTag decides whether the mode has anything to apply, toolUnchanged compares the document's
// preset with the copy its panel holds, and emitToolCompletion sets off the panel's own
// completion. closeCurrMode and handleKeyPress both join these steps to a usage event sent through
// reportTool. Closing the window passes through closeCurrMode too, so a refusal there keeps the
// window open, and a close that arrives during other work is put off until that work is over.
void reportTool(const QString &tag, bool unchanged, const QString &detail)
{
    UsageTracker::instance()->reportEvent(tag, unchanged ? QStringLiteral("No_Changed") : QStringLiteral("Apply"),
                                          detail, QString(), QString(), QString(), QString(), QString(),
                                          QString());
}

} // namespace

// An empty tag means the mode has nothing to apply, and both callers then skip the event and the
// completion. A new tool therefore needs a case here, in toolUnchanged and in emitToolCompletion:
// left out of toolUnchanged it would report No_Changed every time, and left out of
// emitToolCompletion it would be reported but not applied.
QString MainWindow::toolTag(int mode)
{
    switch (mode) {
    case ToolMode::Crop: return QStringLiteral("Crop");
    case ToolMode::Geometry: return QStringLiteral("Geometry");
    case ToolMode::Grain: return QStringLiteral("Grain");
    case ToolMode::Curve: return QStringLiteral("Curve");
    case ToolMode::Vignetting: return QStringLiteral("Vignetting");
    case ToolMode::Tone: return QStringLiteral("Tone");
    case ToolMode::SpotRemoval: return QStringLiteral("SpotRemoval");
    case ToolMode::HealingBrush: return QStringLiteral("HealingBrush");
    case ToolMode::AdjustmentBrush: return QStringLiteral("AdjustmentBrush");
    case ToolMode::GraduatedFilter: return QStringLiteral("GraduatedFilter");
    case ToolMode::RadialFilter: return QStringLiteral("RadialFilter");
    case ToolMode::Glamour: return QStringLiteral("Glamour");
    case ToolMode::RedEyes: return QStringLiteral("RedEyes");
    case ToolMode::Denoise: return QStringLiteral("Denoise");
    case ToolMode::FacePlastic: return QStringLiteral("FacePlastic");
    case ToolMode::Lut: return QStringLiteral("Lut");
    case ToolMode::Clipart: return QStringLiteral("Clipart");
    case ToolMode::Sunrays: return QStringLiteral("Sunrays");
    case ToolMode::Patch: return QStringLiteral("Patch");
    case ToolMode::Coloring: return QStringLiteral("Coloring");
    default: return QString();
    }
}

// True when the current preset still matches the panel's copy; no document and an unlisted mode
// count as unchanged too. closeCurrMode asks with strict off and handleKeyPress with strict on, so
// the same edit may be judged differently on the two roads. The cases that compare just a part of
// the preset ignore strict.
bool MainWindow::toolUnchanged(int mode, bool strict) const
{
    const Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return true;
    const Preset &now = doc->preset;
    const auto same = [&](const Preset &backup) { return now.isEqual(backup, strict, strict, false); };
    switch (mode) {
    case ToolMode::Crop: return same(cropWidget->backup());
    case ToolMode::Geometry: return same(geometryWidget->backup());
    case ToolMode::Grain: return same(grainWidget->backup);
    case ToolMode::Curve: return same(curveWidget->backup);
    case ToolMode::Vignetting: return same(vignettingWidget->backup);
    case ToolMode::Tone: return same(toneWidget->backup);
    case ToolMode::SpotRemoval: return spotRemovalWidget->isUnchanged(now.spotRemovalPreset);
    case ToolMode::HealingBrush: return healingBrushWidget->isUnchanged(now.healingBrushPreset);
    case ToolMode::AdjustmentBrush: return adjustmentBrushWidget->isUnchanged(now.spotAdjustmentPreset);
    case ToolMode::GraduatedFilter: return graduatedFilterWidget->isUnchanged(now.graduatedPreset);
    case ToolMode::RadialFilter: return radialFilterWidget->isUnchanged(now.radialPreset);
    case ToolMode::Glamour: return same(glamourWidget->savedPreset);
    case ToolMode::RedEyes: return now.redEyesPreset.isEqual(redEyesWidget->savedPreset);
    case ToolMode::Denoise: return now.denoisePreset.isEqual(denoiseWidget->savedPreset.denoisePreset);
    case ToolMode::FacePlastic: return same(facePlasticWidget->savedPreset);
    case ToolMode::Lut: return same(lutWidget->backup);
    case ToolMode::Clipart: return same(clipartWidget->backup);
    case ToolMode::Sunrays: return same(sunraysWidget->backup);
    case ToolMode::Patch: return patchWidget->isUnchanged(now.patchPreset);
    // The second argument is fixed at true here, so strict reaches only the third one, unlike in
    // same().
    case ToolMode::Coloring: return now.isEqual(coloringWidget->backup, true, strict, false);
    default: return true;
    }
}

// Only a changed Lut has a detail, the source of its table; for the rest the event carries an
// empty string.
QString MainWindow::toolDetail(int mode, bool unchanged) const
{
    if (mode != ToolMode::Lut || unchanged)
        return QString();
    return lutWidget->fromFile ? QStringLiteral("From_File") : QStringLiteral("From_Catalog");
}

// Works by emitting the panel's signal from outside, so whatever is connected to the panel's
// completion runs here as well. Denoise is the exception: its apply() is called directly.
void MainWindow::emitToolCompletion(int mode)
{
    switch (mode) {
    case ToolMode::Crop: emit cropWidget->completeButtonClicked(); break;
    case ToolMode::Geometry: emit geometryWidget->completeButtonClicked(); break;
    case ToolMode::Grain: emit grainWidget->completeButtonClicked(); break;
    case ToolMode::Curve: emit curveWidget->completeButtonClicked(); break;
    case ToolMode::Vignetting: emit vignettingWidget->completeButtonClicked(); break;
    case ToolMode::Tone: emit toneWidget->completeButtonClicked(); break;
    case ToolMode::SpotRemoval: emit spotRemovalWidget->completeButtonClicked(); break;
    case ToolMode::HealingBrush: emit healingBrushWidget->completeButtonClicked(); break;
    case ToolMode::AdjustmentBrush: emit adjustmentBrushWidget->completeButtonClicked(); break;
    case ToolMode::GraduatedFilter: emit graduatedFilterWidget->completeButtonClicked(); break;
    case ToolMode::RadialFilter: emit radialFilterWidget->completeButtonClicked(); break;
    case ToolMode::Glamour: emit glamourWidget->completeButtonClicked(); break;
    case ToolMode::RedEyes: emit redEyesWidget->completeButtonClicked(); break;
    case ToolMode::Denoise: denoiseWidget->apply(); break;
    case ToolMode::FacePlastic: emit facePlasticWidget->completeButtonClicked(); break;
    case ToolMode::Lut: emit lutWidget->completeButtonClicked(); break;
    case ToolMode::Clipart: emit clipartWidget->completeButtonClicked(); break;
    case ToolMode::Sunrays: emit sunraysWidget->completeButtonClicked(); break;
    case ToolMode::Patch: emit patchWidget->completeButtonClicked(); break;
    case ToolMode::Coloring: emit coloringWidget->completeButtonClicked(); break;
    default: break;
    }
}

// Returns false only when fgExtractWidget refuses to cancel; the tool then stays open, the cleanup
// at the end is skipped, and the caller must give up what it was about to do. confirm matters to
// that tool alone. Without a document there is nothing to leave, and the answer is true.
bool MainWindow::closeCurrMode(bool confirm)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return true;

    const int mode = engine->mode();
    switch (mode) {
    case ToolMode::Effects:
        categoryPopup->hide();
        break;
    case ToolMode::Label:
        // update() only schedules a paint, so the view is drawn after the selection below has been
        // reset.
        if (QWidget *view = activeView())
            view->update();
        toolSet->label()->resetSelection();
        navigatePopup->hideAfter(0);
        break;
    case ToolMode::FgExtract:
        if (!fgExtractWidget->cancel(confirm))
            return false;
        break;
    default: {
        const QString tag = toolTag(mode);
        // Leaves only the switch: a mode without a tag sends no event but still goes through the
        // cleanup below.
        if (tag.isEmpty())
            break;
        // Compared before the completion runs, so the event tells of the edits as they stood on
        // leaving, whatever the completion does to the preset or the panel's copy.
        const bool unchanged = toolUnchanged(mode, false);
        reportTool(tag, unchanged, toolDetail(mode, unchanged));
        // A strength of 20 goes on to apply() through emitToolCompletion; 0 goes to cancel()
        // instead.
        if (mode == ToolMode::Denoise && doc->preset.denoisePreset.strength == 0) {
            // Nothing to keep: the images of the tool's opening come back.
            denoiseWidget->cancel();
        } else {
            // Cleared first, so the completion already runs with no clipart selected.
            if (mode == ToolMode::Clipart)
                toolSet->clipart()->resetSelection();
            emitToolCompletion(mode);
        }
        break;
    }
    }

    navigatePopup->shownOnce = false;
    // Comes after the completion, so a render started by it is waited for as well, and callers
    // such as print() and closeWindow() go on with the renderer at rest.
    if (cpuRenderer)
        cpuRenderer->waitForRender();
    tutorialWidget->hide();
    return true;
}

void MainWindow::handleKeyPress(QKeyEvent *event, QObject *receiver)
{
    Engine *engine = Engine::instance();
    if (!engine->currentDocument())
        return;
    // Return belongs to these editors: it breaks the line in a text box and commits the number in
    // a spin box. Without this test it would also apply the tool, and typed characters would reach
    // the tool router.
    if (qobject_cast<QPlainTextEdit *>(receiver) || qobject_cast<QAbstractSpinBox *>(receiver))
        return;
    // Qt gives the main key and the keypad key separate codes, so both are tested.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        toolRouter->keyPressEvent(event);
        return;
    }
    const int mode = engine->mode();
    // Here the key advances the extraction by one step, whereas closeCurrMode cancels it.
    if (mode == ToolMode::FgExtract) {
        fgExtractWidget->nextStep();
        return;
    }
    const QString tag = toolTag(mode);
    // The text tool has a tag of none and stays open; so do the hubs and the catalogue.
    if (tag.isEmpty())
        return;
    emitToolCompletion(mode);
    const bool unchanged = toolUnchanged(mode, true);
    reportTool(tag, unchanged, toolDetail(mode, unchanged));
}

// ---------------------------------------------------------------------------------------------
// Closing the window: the rating poll, the resume state and the cache.

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Work set aside still writes into the photo, or an open is under way: the window closes
    // once that is over, through the same road.
    if (closeReleased) {
        // Second pass, reached from close() in the callback below. BusyWait is not asked again, so
        // this close cannot be queued once more.
        closeWindow(event);
        return;
    }
    if (BusyWait::runIfFree([this, event] { closeWindow(event); }))
        return;
    // A close event starts out accepted, so without this the window would close under the running
    // work.
    event->ignore();
    // Asked again meanwhile: one close is enough.
    if (closeQueued)
        return;
    // Two clicks during one long job: the first sets the flag and queues the callback, the second
    // stops at the test above, and the window is closed once.
    closeQueued = true;
    // The callback does not capture the event, which is gone by the time it runs; close() makes a
    // new one.
    BusyWait::whenFree(this, [this] {
        closeQueued = false;
        // close() delivers its event before it returns, so the flag is up for that one call.
        // Lowering it afterwards matters when the close is refused: the next attempt must ask
        // BusyWait again.
        closeReleased = true;
        close();
        closeReleased = false;
    });
}

void MainWindow::closeWindow(QCloseEvent *event)
{
    // Must stay first: a refusal has to come while the window is still visible and nothing has
    // been stopped or saved.
    if (!closeCurrMode(true)) {
        event->ignore();
        return;
    }
    if (tutorialPanel && tutorialPanel->isVisible())
        tutorialPanel->close();
    hide();
    // The folder strip's readers stop, and RAW helpers still working end now rather than at
    // their deadline.
    ui->previewWidget->stopLoading();
    RawProcess::cancelAll();
    BusyWait::settle();

    QSettings settings;
    const int polls = settings.value(QStringLiteral("SocialPollCount"), 0).toInt();
    // Only a rejected poll raises the count here: rejections at two closes store 1 and then 2, and
    // the third close skips the poll.
    if (polls < 2) {
        SocialPoll poll;
        poll.setModal(true);
        if (poll.exec() == QDialog::Rejected)
            settings.setValue(QStringLiteral("SocialPollCount"), polls + 1);
    }

    Engine *engine = Engine::instance();
    engine->waitAllProcess(true);
    // Fetched only now, since the poll's exec() runs an event loop and a pointer taken before it
    // might be out of date.
    Document *doc = engine->currentDocument();
    if (doc && doc->preset.autoImprove.value != 0)
        UsageTracker::instance()->setAutoResultApplied(true);
    if (doc)
        engine->saveDocument(doc);
    engine->clearCache();
    saveWindowGeometry();
    event->accept();
}
