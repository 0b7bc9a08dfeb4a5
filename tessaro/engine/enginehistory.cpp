// The engine's edit history: snapshots of the whole edit state, undo and redo, the local
// histories of the tools, the rewrite after a bake and the memory limit.
//
// Snapshots share their images with the document (implicit sharing), so a push copies no pixels;
// nothing here may call a non-const pixel accessor on a snapshot's image.

#include "engine/engine.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSet>

#include "algorithms/facerecognize.h"
#include "app/logcolors.h"
#include "presets/presetcompare.h"

// The tuning panel supplies the memory limit and shows the usage; without it the panel's default
// limit applies.
#include "render/rays.h"

namespace {

// Trimming never shortens the history below this length.
constexpr int MinTrimLength = 4;
// In the background extraction at most this many steps follow the tool's mark.
constexpr int MaxFgExtractSteps = 20;

bool cropUnset(const QRectF &rect)
{
    return rect.width() == 0 && rect.height() == 0;
}

// Whether the current state adds nothing to the history entry `mark`. An unset crop rectangle
// and one covering the whole photo are the same crop; everything else is compared as it is.
bool sameState(const Preset &mark, const Preset &current, const QRectF &wholeImage)
{
    const QRectF &a = mark.cropPreset.rect;
    const QRectF &b = current.cropPreset.rect;
    const bool unsetVersusWhole = (PresetCompare::rectEqual(a, wholeImage) && cropUnset(b))
        || (cropUnset(a) && PresetCompare::rectEqual(b, wholeImage));
    if (!unsetVersusWhole)
        return mark.isEqual(current, false, true);
    Preset probe = current;
    probe.cropPreset.rect = a;
    return mark.isEqual(probe, false, true);
}

// A background-extraction state on its background step with a picture background keeps that
// picture in mainImg. The picture is reloaded on restore, so snapshots do not keep it and images
// take no part in the comparison.
bool holdsBackgroundPicture(const Preset &preset)
{
    return preset.mode == ToolMode::FgExtract && preset.fgExtractPreset.currStep == 2
        && preset.fgExtractPreset.toneMode == 1;
}

bool onBackgroundStep(const Preset &preset)
{
    return preset.mode == ToolMode::FgExtract && preset.fgExtractPreset.currStep == 2;
}

// A restore or a trim may leave the mark behind the current position; the steps after the
// current position are gone for the tool, so the mark moves down with it.
void keepMarkAtOrBelowPosition(Document *doc)
{
    if (doc->localHistoryStart > doc->historyPos)
        doc->localHistoryStart = doc->historyPos;
}

// After a bake rewrote the entries: neighbours that became equal merge into the later one.
void mergeEqualNeighbours(Document *doc)
{
    QVector<Preset> &history = doc->history;
    int i = 0;
    while (i < history.size() - 1) {
        if (history.at(i).isEqual(history.at(i + 1), false, true))
            history.remove(i);
        else
            ++i;
    }
    doc->historyPos = history.size() - 1;
    keepMarkAtOrBelowPosition(doc);
}

// Bytes held by the snapshots; a pixel buffer or LUT table that several entries share counts
// once. The radial regions hold no heal image and their masks are rebuilt on demand, so they
// are left out.
qint64 historyBytes(const QVector<Preset> &history)
{
    static constexpr QVector<RegionPreset> Preset::*CountedRegions[] = {
        &Preset::healingBrushPreset, &Preset::patchPreset, &Preset::spotRemovalPreset,
        &Preset::spotAdjustmentPreset, &Preset::graduatedPreset};

    QSet<const void *> seen;
    qint64 total = 0;
    const auto add = [&](const QImage &image) {
        if (image.isNull())
            return;
        const void *buffer = image.constBits();
        if (seen.contains(buffer))
            return;
        seen.insert(buffer);
        total += image.sizeInBytes();
    };

    for (const Preset &entry : history) {
        add(entry.croppedFileImg);
        add(entry.mainFileImg);
        add(entry.originImg);
        add(entry.sourceImg);
        add(entry.mainImg);
        add(entry.coloringImg);
        for (const auto list : CountedRegions) {
            for (const RegionPreset &region : entry.*list) {
                add(region.heal);
                add(region.mask);
            }
        }
        // Copies of a record share one immutable table: three 4-byte floats per entry.
        if (const LutTable *table = entry.lutPreset.table()) {
            if (!seen.contains(table)) {
                seen.insert(table);
                const qint64 size = table->size();
                total += size * size * size * 12;
            }
        }
    }
    return total;
}

} // namespace

void Engine::discardQueueHistory()
{
    m_historyTimer.stop();
}

void Engine::addToQueueHistory(int ms)
{
    // A burst of requests yields one snapshot, ms after the last one.
    m_historyTimer.stop();
    m_historyTimer.setInterval(ms);
    m_historyTimer.start();
}

void Engine::addToHistory()
{
    m_historyTimer.stop();
    Document *doc = currentDocument();
    if (!doc || !historyEnabled)
        return;
    QVector<Preset> &history = doc->history;

    if (history.isEmpty()) {
        history.append(doc->preset);
        doc->historyPos = 0;
        emit checkHistoryButtons();
        return;
    }

    const int pos = qBound(0, doc->historyPos, history.size() - 1);
    if (history.at(pos).isEqual(doc->preset, false, !holdsBackgroundPicture(doc->preset)))
        return;

    history.erase(history.begin() + pos + 1, history.end());
    history.append(doc->preset);

    // The background extraction makes many small steps: the oldest one after the mark goes.
    const int mark = doc->localHistoryStart;
    if (mark >= 0 && history.last().mode == ToolMode::FgExtract && pos - mark > MaxFgExtractSteps)
        history.remove(mark + 1);
    doc->historyPos = history.size() - 1;

    // The stored copy keeps only the compressed extraction masks; restore expands them again.
    Preset &entry = history.last();
    entry.fgExtractPreset.dropMaskImages();
    if (holdsBackgroundPicture(entry))
        entry.mainImg = QImage();

    limitHistoryMemory();
    emit checkHistoryButtons();
}

void Engine::restoreFromHistory(Preset preset)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    // A differing face count may come from a detection whose results are not written yet.
    if (m_faceRecognize && preset.glamourPresets.size() != doc->preset.glamourPresets.size())
        m_faceRecognize->waitAndFillPreset();
    waitRenderer();
    historyEnabled = false;

    // Leave a tool the snapshot was not taken in. Each check sees the mode the previous one left.
    if (preset.mode != m_mode) {
        if (m_mode == ToolMode::FgExtract || m_mode == ToolMode::Denoise)
            emit toolRequested(ToolMode::Composition);
        if (m_mode == ToolMode::Crop) {
            emit historyLeavingTool(ToolMode::Crop);
            // The crop steps ahead no longer fit the restored state.
            doc->history.erase(doc->history.begin() + qBound(0, doc->historyPos + 1, doc->history.size()),
                               doc->history.end());
        }
        // The face tools put back the faces saved at their opening and close as Cancel does.
        if (m_mode == ToolMode::Geometry || m_mode == ToolMode::Glamour || m_mode == ToolMode::FacePlastic)
            emit historyLeavingTool(m_mode);
        if (m_mode == ToolMode::Patch || m_mode == ToolMode::Coloring
            || (m_mode >= ToolMode::SpotRemoval && m_mode <= ToolMode::RedEyes))
            emit toolRequested(ToolMode::Retouch);
    }

    // A snapshot shares the mask stamped when its stroke ended (dragging a region moves its stroke
    // and outline together, so the mask still fits): only a region without a fitting one is stamped
    // again. Stamping every long stroke of a large photo anew held the window on each undo.
    for (QVector<RegionPreset> *regions :
         {&preset.spotRemovalPreset, &preset.spotAdjustmentPreset, &preset.healingBrushPreset}) {
        for (RegionPreset &region : *regions)
            if (region.mask.isNull() || region.mask.size() != region.maskSize())
                region.renderMask();
    }

    const Preset &current = doc->preset;
    const bool gpu = usesGpu();
    const int currentMode = current.mode;
    const bool framingMode = currentMode == ToolMode::Crop || currentMode == ToolMode::FgExtract;
    bool geometryWork = (!PresetCompare::rectEqual(preset.cropPreset.rect, current.cropPreset.rect)
                         || preset.cropPreset.angle != current.cropPreset.angle)
        && !framingMode;
    if (!gpu && currentMode != ToolMode::FgExtract
        && !preset.geometryPreset.isEqual(current.geometryPreset, false))
        geometryWork = true;
    // A snapshot with another number of face records gets them filled by the face recognizer
    // here (waitAndFillPreset) once it is built.
    const bool toneTextureChanged = preset.tonePreset.opacity > 0 && preset.tonePreset.mode == 1
        && preset.tonePreset.imgName != current.tonePreset.imgName;

    emit historyRestoring(preset);

    preset.fgExtractPreset.decompressMasks();

    // The background picture is reused when the snapshot wants the one the document holds.
    bool backgroundReused = false;
    if (onBackgroundStep(preset)
        && preset.fgExtractPreset.bgPath == current.fgExtractPreset.loadedBgPath) {
        preset.mainImg = current.mainImg;
        preset.fgExtractPreset.loadedBgPath = current.fgExtractPreset.loadedBgPath;
        backgroundReused = true;
    }

    const bool gpuImageChanged = gpu && preset.mainImg != current.mainImg;
    const bool histogramNeeded = (preset.originImg != current.originImg || preset.mainImg != current.mainImg)
        && preset.mode != ToolMode::Crop;
    const bool raysChanged = !preset.sunraysPreset.isEqual(current.sunraysPreset, false);

    // The main window copies the state into the document and shows it in every panel.
    emit setPreset(preset);

    emit historyRestored(doc, onBackgroundStep(preset) && !backgroundReused);
    if (geometryWork) {
        precompute(true);
    } else if (gpuImageChanged) {
        uploadGpuImage(doc);
    }
    if (raysChanged && m_raysGenerator) {
        computeFullRays(doc);
        if (gpu && m_mode != ToolMode::Sunrays)
            m_views.gpu->setRaysTexture(doc->images[DocumentImage::Rays]);
    }
    if (toneTextureChanged)
        toneTextureUpdate(false);
    if (histogramNeeded)
        updateHistogram();
    if (fitFactor > 0)
        fitInView(0.99f);
    else
        moved(true);

    historyEnabled = true;
}

void Engine::resetHistory()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    waitRenderer();
    doc->history.clear();
    doc->historyPos = -1;
    addToHistory();
}

void Engine::gestureEnded(int delayMs)
{
    if (delayMs > 0)
        addToQueueHistory(delayMs);
    else
        addToHistory();
}

void Engine::undo()
{
    if (m_historyTimer.isActive())
        addToHistory();
    Document *doc = currentDocument();
    if (!doc || doc->historyPos < 1)
        return;
    doc->historyPos -= 1;
    // Below the tool's mark the marked state is a redo step that a change would drop.
    keepMarkAtOrBelowPosition(doc);
    if (doc->historyPos >= doc->history.size()) {
        qDebug().noquote() << LogColor::Warning << "HISTORY: historyPos out of range";
        emit checkHistoryButtons();
        return;
    }

    // The usage hook would note a dropped automatic correction here; it records nothing.
    Preset &entry = doc->history[doc->historyPos];
    if (entry.mode != ToolMode::Label && m_mode == ToolMode::Label)
        entry.currentLabel.size = doc->preset.currentLabel.size;
    restoreFromHistory(entry);
    emit checkHistoryButtons();
}

void Engine::redo()
{
    if (m_historyTimer.isActive())
        addToHistory();
    Document *doc = currentDocument();
    if (!doc || doc->historyPos >= doc->history.size() - 1)
        return;
    doc->historyPos += 1;
    if (doc->historyPos <= 0) {
        qDebug().noquote() << LogColor::Warning << "HISTORY: historyPos out of range";
        emit checkHistoryButtons();
        return;
    }
    restoreFromHistory(doc->history.at(doc->historyPos));
    emit checkHistoryButtons();
}

void Engine::localHistoryOpen()
{
    if (Document *doc = currentDocument())
        doc->localHistoryStart = doc->historyPos;
}

void Engine::localHistoryClose()
{
    Document *doc = currentDocument();
    if (!doc || doc->localHistoryStart < 0)
        return;
    // A mark left beyond the position (the history was reset while a tool was open) stands for
    // the current entry.
    keepMarkAtOrBelowPosition(doc);
    const int s = doc->localHistoryStart;
    if (s < 0 || s >= doc->history.size())
        return;
    const QRectF wholeImage(doc->images[DocumentImage::Source].rect());
    // A tool that changed the photo without recording a step of its own (a portrait preset, a
    // patch) still becomes one step, so the next tool's undo does not take it along. A tool
    // that changed nothing keeps its mark.
    if (s == doc->historyPos && (!historyEnabled || sameState(doc->history.at(s), doc->preset, wholeImage)))
        return;

    doc->history.erase(doc->history.begin() + s + 1, doc->history.end());
    if (historyEnabled && !sameState(doc->history.at(s), doc->preset, wholeImage))
        doc->history.append(doc->preset);
    doc->historyPos = doc->history.size() - 1;
    doc->localHistoryStart = -1;
    emit checkHistoryButtons();
}

void Engine::compactHistory()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    // The noise reduction is baked into the photo: no snapshot may bring back another strength.
    for (Preset &entry : doc->history)
        entry.denoisePreset = doc->initialPreset.denoisePreset;
    mergeEqualNeighbours(doc);
}

void Engine::syncFgExtractHistory()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    for (Preset &entry : doc->history)
        entry.fgExtractPreset = doc->initialPreset.fgExtractPreset;
    mergeEqualNeighbours(doc);
}

void Engine::limitHistoryMemory()
{
    Document *doc = currentDocument();
    if (!doc || doc->history.isEmpty())
        return;
    QElapsedTimer timer;
    timer.start();
    const qint64 limit = qint64(qMax(0, m_historyLimitMb)) << 20;

    // Entry 0 (the opened state) and the entry at the mark stay; the oldest step after them goes.
    qint64 total = historyBytes(doc->history);
    while (total > limit && doc->history.size() >= MinTrimLength) {
        int index = 1;
        if (doc->localHistoryStart >= 0) {
            if (doc->localHistoryStart + 1 >= doc->history.size())
                break;
            index = doc->localHistoryStart + 1;
        }
        doc->history.remove(index);
        if (index <= doc->historyPos)
            doc->historyPos = qMax(doc->historyPos - 1, 0);
        total = historyBytes(doc->history);
    }

    emit historyUsage(int(total >> 20), int(timer.elapsed()));
}
