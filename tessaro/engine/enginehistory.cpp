// The engine's edit history: snapshots of the whole edit state, undo and redo, the local
// histories of the tools, the rewrite after a bake and the memory limit.
//
// Snapshots share their images with the document (implicit sharing), so a push copies no pixels;
// nothing here may call a non-const pixel accessor on a snapshot's image. The large pictures that
// only earlier steps hold are packed behind the scenes and stand in their fields until undo or
// redo brings them back (HistoryPacking).

#include "engine/engine.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

#include "algorithms/facerecognize.h"
#include "app/busywait.h"
#include "app/logcolors.h"
#include "engine/historypacking.h"
#include "presets/packedpicture.h"
#include "presets/presetcompare.h"

// The tuning panel supplies the memory limit and shows the usage; without it the panel's default
// limit applies.
#include "render/rays.h"

namespace {

// Trimming never shortens the history below this length.
constexpr int MinTrimLength = 4;
// In the background extraction at most this many steps follow the tool's mark.
constexpr int MaxFgExtractSteps = 20;
// Pictures smaller than this stay whole in the history: packing them saves little.
constexpr qint64 PackThreshold = qint64(8) << 20;

// Whether field `i` of two snapshots holds the same pixels, whole or packed. A picture equals
// itself by its key; a packed one is unpacked only when it could still match.
bool samePicture(const Preset &a, const Preset &b, int i)
{
    QImage Preset::*field = PackedPictures::fields()[size_t(i)];
    const QImage &imageA = a.*field;
    const QImage &imageB = b.*field;
    const std::shared_ptr<const PackedPicture> packedA = PackedPictures::packedOf(imageA);
    const std::shared_ptr<const PackedPicture> packedB = PackedPictures::packedOf(imageB);
    if (!packedA && !packedB)
        return imageA == imageB;
    const qint64 keyA = PackedPictures::key(imageA);
    const qint64 keyB = PackedPictures::key(imageB);
    if (keyA == keyB)
        return true;
    if (keyA == 0 || keyB == 0)
        return false;
    if ((packedA ? packedA->size() : imageA.size()) != (packedB ? packedB->size() : imageB.size())
        || (packedA ? packedA->format() : imageA.format()) != (packedB ? packedB->format() : imageB.format()))
        return false;
    return (packedA ? packedA->unpack() : imageA) == (packedB ? packedB->unpack() : imageB);
}

// Preset::isEqual for history snapshots, whose pictures may be packed: the same comparison, the
// images compared (when asked) whole or packed.
bool sameSnapshot(const Preset &a, const Preset &b, bool compareImages)
{
    if (!a.isEqual(b, false, false))
        return false;
    if (!compareImages)
        return true;
    // The images Preset::isEqual compares.
    for (const int i : {PackedPictures::MainFile, PackedPictures::Origin, PackedPictures::Main,
                        PackedPictures::Coloring})
        if (!samePicture(a, b, i))
            return false;
    return true;
}

// Whether a field of the entry at `index` holds the picture with `key`, whole or packed.
bool entryHolds(const QVector<Preset> &history, int index, qint64 key)
{
    if (index < 0 || index >= history.size())
        return false;
    for (QImage Preset::*field : PackedPictures::fields())
        if (PackedPictures::key(history.at(index).*field) == key)
            return true;
    return false;
}

// Whether nothing but the history's entries holds the whole picture with `key`: their references
// are set aside for a moment, and the one kept must then be the only one.
bool onlyHistoryHolds(QVector<Preset> &history, qint64 key)
{
    QVector<QImage *> places;
    for (Preset &entry : history)
        for (QImage Preset::*field : PackedPictures::fields()) {
            QImage &image = entry.*field;
            if (!image.isNull() && image.cacheKey() == key && !PackedPictures::packedOf(image))
                places.append(&image);
        }
    if (places.isEmpty())
        return false;
    const QImage held = *places.first();
    for (QImage *place : places)
        *place = QImage();
    const bool only = held.isDetached();
    for (QImage *place : places)
        *place = held;
    return only;
}

using Unpacked = std::vector<std::pair<std::shared_ptr<const PackedPicture>, QImage>>;

// The packed pictures `snapshot` stands in for, each unpacked once; false when memory is short.
// Reads the packed pictures only: runs on any thread.
bool unpackAll(const std::vector<std::shared_ptr<const PackedPicture>> &packed, Unpacked &out)
{
    for (const auto &picture : packed) {
        const bool done = std::any_of(out.cbegin(), out.cend(),
                                      [&](const auto &seen) { return seen.first == picture; });
        if (done)
            continue;
        QImage image = picture->unpack();
        if (image.isNull())
            return false;
        out.emplace_back(picture, image);
    }
    return true;
}

// Puts unpacked pictures back wherever a stand-in of theirs is: one whole image again wherever
// the picture was.
void putBack(QVector<Preset> &history, const Unpacked &pictures)
{
    for (Preset &entry : history)
        for (QImage Preset::*field : PackedPictures::fields()) {
            QImage &image = entry.*field;
            const std::shared_ptr<const PackedPicture> packed = PackedPictures::packedOf(image);
            if (!packed)
                continue;
            for (const auto &found : pictures)
                if (found.first == packed)
                    image = found.second;
        }
}

// The one picture being packed at a time.
struct Packing {
    QThread *thread = nullptr;
    // Pictures that could not be packed (memory short), by key: not tried again.
    QVector<qint64> unpackable;
};

Packing &packing()
{
    // Never destroyed: the engine may go after the static objects.
    static Packing *state = new Packing;
    return *state;
}

// The packed picture of `key` takes the place of the whole one in the history of `doc`, when
// that is still the current document and the picture the history's alone.
void landPacked(Engine *engine, Document *doc, qint64 key, const std::shared_ptr<const PackedPicture> &packed)
{
    if (!packed) {
        packing().unpackable.append(key);
        return;
    }
    if (doc != engine->currentDocument())
        return;
    QVector<Preset> &history = doc->history;
    if (entryHolds(history, doc->historyPos, key) || !onlyHistoryHolds(history, key))
        return;
    const QImage standIn = PackedPictures::standIn(packed);
    for (Preset &entry : history)
        for (QImage Preset::*field : PackedPictures::fields()) {
            QImage &image = entry.*field;
            if (!image.isNull() && image.cacheKey() == key && !PackedPictures::packedOf(image))
                image = standIn;
        }
}

void packNext(Engine *engine)
{
    Document *doc = engine->currentDocument();
    if (!doc || packing().thread)
        return;
    QVector<Preset> &history = doc->history;
    const int pos = doc->historyPos;
    for (int e = 0; e < history.size(); ++e) {
        if (e == pos)
            continue;
        for (QImage Preset::*field : PackedPictures::fields()) {
            const QImage &image = history.at(e).*field;
            if (image.isNull() || image.sizeInBytes() < PackThreshold || PackedPictures::packedOf(image))
                continue;
            const qint64 key = image.cacheKey();
            if (packing().unpackable.contains(key) || entryHolds(history, pos, key)
                || !onlyHistoryHolds(history, key))
                continue;
            // The thread gets the picture shared and lets go of it before it ends.
            struct Job {
                QImage image;
                std::shared_ptr<const PackedPicture> packed;
            };
            auto job = std::make_shared<Job>();
            job->image = image;
            QThread *thread = QThread::create([job] {
                job->packed = PackedPicture::pack(job->image);
                job->image = QImage();
            });
            packing().thread = thread;
            QObject::connect(thread, &QThread::finished, engine, [engine, thread, job, doc, key] {
                if (packing().thread == thread)
                    packing().thread = nullptr;
                thread->deleteLater();
                landPacked(engine, doc, key, job->packed);
                HistoryPacking::schedule(engine);
            });
            thread->start(QThread::LowPriority);
            return;
        }
    }
}

// Brings back the packed pictures of entry `index` of the history of `doc`, aside, the window
// painting (a step of a large photo is tens of megabytes); false when memory is short or the
// document went meanwhile.
bool unpackStep(Engine *engine, Document *doc, int index)
{
    if (index < 0 || index >= doc->history.size())
        return true;
    std::vector<std::shared_ptr<const PackedPicture>> packed;
    for (QImage Preset::*field : PackedPictures::fields())
        if (auto picture = PackedPictures::packedOf(doc->history.at(index).*field))
            packed.push_back(std::move(picture));
    if (packed.empty())
        return true;
    Unpacked pictures;
    bool unpacked = false;
    BusyWait::aside([&] { unpacked = unpackAll(packed, pictures); });
    if (!unpacked) {
        qWarning().noquote() << LogColor::Warning << "HISTORY: not enough memory to unpack the step";
        return false;
    }
    // Nothing opens or closes a photo during the wait; should one have, the step is not its.
    if (doc != engine->currentDocument())
        return false;
    putBack(doc->history, pictures);
    return true;
}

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
        return sameSnapshot(mark, current, true);
    Preset probe = current;
    probe.cropPreset.rect = a;
    return sameSnapshot(mark, probe, true);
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
        if (sameSnapshot(history.at(i), history.at(i + 1), true))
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
        // A packed picture counts what it holds, once however many stand-ins it has.
        if (const std::shared_ptr<const PackedPicture> packed = PackedPictures::packedOf(image)) {
            if (!seen.contains(packed.get())) {
                seen.insert(packed.get());
                total += packed->bytes();
            }
            return;
        }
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

void Engine::flushQueueHistory()
{
    if (m_historyTimer.isActive())
        addToHistory();
}

void Engine::addToQueueHistory(int ms)
{
    // A burst of requests yields one snapshot, ms after the last one.
    m_historyTimer.stop();
    // Without a photo there is nothing to record (the panels fill in their defaults before one
    // opens): left waiting, the request would become a step of the next photo at its first click.
    if (!currentDocument())
        return;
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
    if (sameSnapshot(history.at(pos), doc->preset, !holdsBackgroundPicture(doc->preset)))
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
    HistoryPacking::schedule(this);
}

void Engine::restoreFromHistory(Preset preset)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    // Undo and redo bring packed pictures back beforehand; any other caller gets them here.
    if (!PackedPictures::unpack(preset)) {
        qWarning().noquote() << LogColor::Warning << "HISTORY: not enough memory to unpack the step";
        return;
    }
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
    flushQueueHistory();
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

    if (!unpackStep(this, doc, doc->historyPos)) {
        if (doc == currentDocument())
            doc->historyPos += 1;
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
    flushQueueHistory();
    Document *doc = currentDocument();
    if (!doc || doc->historyPos >= doc->history.size() - 1)
        return;
    doc->historyPos += 1;
    if (doc->historyPos <= 0) {
        qDebug().noquote() << LogColor::Warning << "HISTORY: historyPos out of range";
        emit checkHistoryButtons();
        return;
    }
    if (!unpackStep(this, doc, doc->historyPos)) {
        if (doc == currentDocument())
            doc->historyPos -= 1;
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
    HistoryPacking::schedule(this);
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

namespace HistoryPacking {

void schedule(Engine *engine)
{
    QMetaObject::invokeMethod(engine, [engine] { packNext(engine); }, Qt::QueuedConnection);
}

bool busy()
{
    return packing().thread != nullptr;
}

void finish()
{
    QThread *thread = packing().thread;
    if (!thread)
        return;
    packing().thread = nullptr;
    thread->disconnect();
    thread->wait();
    delete thread;
}

} // namespace HistoryPacking
