// Compute orchestration: gathering the panels' values, preparing the working image and handing
// the document to the active renderer.
#include "engine/engine.h"

#include <QPainter>
#include <QPolygonF>
#include <QThread>

#include <algorithm>

#include "app/appconfig.h"
#include "app/busywait.h"
#include "app/largeimage.h"
#include "render/cpurenderer.h"
#include "render/cropcut.h"
#include "algorithms/facerecognize.h"
#include "algorithms/facewarp.h"
#include "render/geometrycorrection.h"
#include "algorithms/patchtool/patchtool.h"
#include "algorithms/spotremoval/sourcesearch.h"
#include "render/rays.h"
#include "render/viewscale.h"

namespace {

bool textureToning(const Preset &preset)
{
    return preset.tonePreset.opacity != 0 && preset.tonePreset.mode == 1;
}

// The image with `mask` as its alpha channel, ready to be drawn over another one.
QImage withMask(const QImage &image, const QImage &mask)
{
    QImage masked = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    masked.setAlphaChannel(mask);
    return masked;
}

// Before painting into a shared photo: a copy of its own in a buffer that maps in a few faults
// (a plain detach of a large photo held the window longer than the painting).
void ownPixels(QImage &image)
{
    if (!image.isDetached())
        image = LargeImage::copy(image);
}

} // namespace

// --- Compute ---

void Engine::compute()
{
    Document *doc = currentDocument();
    if (!doc || opening)
        return;
    Preset &preset = doc->preset;
    emit readPreset(preset);

    emit aboutToCompute(doc);
    if (m_mode == ToolMode::Sunrays && m_raysGenerator)
        m_raysGenerator->computeRays(preset.mainImg, preset.sunraysPreset, doc, false);

    const float geometryFit = ToolMode::traits(ToolMode::Geometry).fitFactor;
    if (!usesGpu()) {
        if (geometryDirty || m_mode == ToolMode::Geometry) {
            if (m_geometryCorrection)
                m_geometryCorrection->compute(doc);
            fitInViewUpd(geometryFit, false);
            geometryDirty = false;
        }
    } else if (m_mode == ToolMode::Geometry) {
        // The GPU view corrects the geometry itself; only the fit follows the corrected size.
        fitInViewUpd(geometryFit, false);
    }

    emit histogramCompute(preset, false);
    computeOnly();
}

void Engine::computeOnly()
{
    Document *doc = currentDocument();
    if (!doc || opening)
        return;
    emit startCompute();

    const bool gpu = usesGpu();
    if (EditView *view = gpu ? m_views.gpu : m_views.cpu)
        view->renderDocument(doc);
    if (!splitView)
        return;
    if (EditView *before = gpu ? m_views.gpuBefore : m_views.cpuBefore)
        before->renderDocument(doc);
}

// --- Preparation ---

void Engine::precompute(bool read)
{
    precomputeImages(read);
    updateHistogram();
}

void Engine::precomputeWithoutHistogram(bool read)
{
    precomputeImages(read);
    // The histogram must not show the previous photo's picture under the new edit state.
    emit histogramSource(QImage(), QImage());
}

void Engine::precomputeImages(bool read)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset &preset = doc->preset;
    if (read)
        emit readPreset(preset);
    const bool gpu = usesGpu();

    // Region edits live in the working image: rebuilding it from the photo would drop them.
    // Without a photo there is nothing to rebuild from, and a null working image shows nothing.
    if (!hasRegionEdits() && !preset.originImg.isNull()) {
        // convertTo detaches even when the format already fits: keep the photo shared then.
        if (preset.originImg.format() != QImage::Format_RGB888)
            preset.originImg.convertTo(QImage::Format_RGB888);
        preset.mainImg = preset.originImg;
        preset.mainFileImg = preset.originImg;
        if (preset.cropPreset.isValid())
            CropCut::apply(preset, doc->viewScale, true, m_mode == ToolMode::Crop);
        if (textureToning(preset))
            toneTextureUpdate(false);
        if (!gpu && m_geometryCorrection)
            m_geometryCorrection->compute(doc);
        preset.contrast.computeMean(preset.originImg);
    }

    if (gpu)
        uploadGpuImage(doc);
}

void Engine::showBaseImage(Document *doc, bool beforeToo)
{
    if (!doc || !usesGpu())
        return;
    m_views.gpu->setBaseImage(doc->preset.mainImg);
    if (beforeToo && m_views.gpuBefore)
        m_views.gpuBefore->setBaseImage(doc->preset.mainFileImg);
}

void Engine::uploadGpuImage(Document *doc)
{
    m_views.gpu->setBaseImage(doc->preset.mainImg);
    if (textureToning(doc->preset))
        m_views.gpu->setToneTexture(doc->images[DocumentImage::ToneTexture]);
}

void Engine::precompute()
{
    precompute(false);
}

void Engine::updateHistogram()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset &preset = doc->preset;
    const QImage *source = &preset.mainImg;
    if (usesGpu()) {
        // The GPU view crops and corrects on the card: the CPU side has no finished image.
        source = preset.cropPreset.isValid() && !preset.croppedFileImg.isNull()
                     ? &preset.croppedFileImg
                     : &preset.originImg;
    }
    emit histogramSource(*source, doc->images[DocumentImage::ToneTexture]);
    emit histogramCompute(preset, true);
}

// --- Reset ---

void Engine::resetTools()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    regionsBaked = false;
    transformBaked = false;

    Preset &preset = doc->preset;
    const QImage &photo = doc->images[DocumentImage::Source];
    preset.cropPreset.rect = QRectF(photo.rect());

    emit toolsReset(preset);

    if (m_mode == ToolMode::Effects)
        prepareEffectPreviews();

    preset.originImg = photo;
    preset.croppedFileImg = photo;

    switch (m_mode) {
    case ToolMode::Crop:
        emit baseReset();
        return;
    case ToolMode::Geometry:
        moved(true);
        return;
    case ToolMode::SpotRemoval:
    case ToolMode::HealingBrush:
    case ToolMode::AdjustmentBrush:
    case ToolMode::Patch:
        if (m_views.cpu)
            m_views.cpu->widget()->update();
        break;
    default:
        break;
    }

    precompute(true);
    if (fitFactor > 0)
        fitInView(0.99f);
    else
        moved(true);
}

// --- Region edits ---

// The preference alone is not enough: without a working OpenGL view the CPU renders.
bool Engine::usesGpu() const
{
    return m_views.gpu && m_views.active() == m_views.gpu;
}

bool Engine::hasRegionEdits() const
{
    const Document *doc = currentDocument();
    if (!doc)
        return false;
    const Preset &preset = doc->preset;
    if (!preset.spotRemovalPreset.isEmpty() || !preset.spotAdjustmentPreset.isEmpty()
        || !preset.graduatedPreset.isEmpty() || !preset.radialPreset.isEmpty()
        || !preset.healingBrushPreset.isEmpty() || !preset.redEyesPreset.regions.isEmpty()
        || !preset.patchPreset.isEmpty())
        return true;
    const GlamourPreset untouched;
    for (const GlamourPreset &face : preset.glamourPresets) {
        if (!face.isEqual(untouched, false, false))
            return true;
    }
    return false;
}

bool Engine::fillFoundFaces()
{
    if (!m_faceRecognize)
        return true;
    // A running detection would block the render; the faces come with a later one.
    if (m_faceRecognize->isRunning())
        return false;
    m_faceRecognize->waitAndFillPreset();
    return true;
}

void Engine::warpFaces(QImage &image, Preset &preset)
{
    // The documents and the detection belong to the GUI thread: a render thread warps its copy of
    // the state (taken before any fill) and asks nothing else.
    if (QThread::currentThread() == thread() && (!currentDocument() || !fillFoundFaces()))
        return;
    if (preset.glamourPresets.isEmpty())
        return;
    FaceWarp warp;
    warp.applyCpu(image, preset);
}

void Engine::applyPatch(QImage &image, Preset &preset)
{
    const bool guiThread = QThread::currentThread() == thread();
    if (image.isNull() || (guiThread && !currentDocument()))
        return;
    // The gesture steps of the patch mode work on the document's own state in the GUI thread:
    // a render thread's copy of the state must neither commit nor touch the shared PatchTool,
    // nor may anything while a commit is being made aside.
    Document *doc = guiThread ? currentDocument() : nullptr;
    const bool gesture = doc && !m_patchAside && m_mode == ToolMode::Patch && m_patchTool && &preset == &doc->preset;
    paintRegions(image, preset, gesture ? m_patchTool.get() : nullptr);
}

bool Engine::commitsPatch(const Preset &preset) const
{
    const RegionPreset &work = preset.currentRegion;
    return m_mode == ToolMode::Patch && m_patchTool && !m_patchAside && work.path.isEmpty()
        && work.pathCopy.isEmpty() && !work.bound.isEmpty() && !work.boundCopy.isEmpty();
}

QImage Engine::patchedAside(Document *doc, bool faces, bool halves)
{
    Preset &preset = doc->preset;
    const bool warp = faces && fillFoundFaces();
    PatchTool *gesture = commitsPatch(preset) ? m_patchTool.get() : nullptr;
    // The worker paints a copy of the state; only the commit comes back into the document.
    Preset work = preset;
    QImage image;
    bool committed = false;
    m_patchAside = true;
    BusyWait::aside([&] {
        image = LargeImage::copy(work.mainImg);
        if (warp)
            warpFaces(image, work);
        committed = paintRegions(image, work, gesture);
        // The view's reductions of the new picture start from these.
        if (halves)
            prepareHalves(image);
    });
    m_patchAside = false;
    // Nothing closes the photo during the wait; should it have, the patch has no photo to go to.
    if (doc != currentDocument())
        return QImage();
    if (committed) {
        preset.patchPreset.append(work.patchPreset.last());
        preset.currentRegion = RegionPreset();
    }
    return image;
}

bool Engine::paintRegions(QImage &image, Preset &preset, PatchTool *gesture)
{
    // A painter detaches a shared image: the full render shares the photo's pixels until a
    // patch or spot is really drawn.
    const auto painted = [](const QVector<RegionPreset> &regions, QImage RegionPreset::*picture) {
        return std::any_of(regions.cbegin(), regions.cend(),
                           [picture](const RegionPreset &region) { return !(region.*picture).isNull(); });
    };
    if (painted(preset.healingBrushPreset, &RegionPreset::heal)
        || painted(preset.patchPreset, &RegionPreset::heal)) {
        ownPixels(image);
        QPainter painter(&image);
        for (const RegionPreset &region : qAsConst(preset.healingBrushPreset)) {
            if (region.heal.isNull())
                continue;
            painter.drawImage(region.bound.boundingRect().topLeft().toPoint(),
                              withMask(region.heal, region.mask));
        }
        // Patches replace their target outright.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const RegionPreset &region : qAsConst(preset.patchPreset)) {
            if (region.heal.isNull())
                continue;
            painter.drawImage(PatchTool::healRect(region.bound).topLeft(), region.heal);
        }
    }

    bool committed = false;
    if (gesture) {
        RegionPreset &work = preset.currentRegion;
        const QTransform identity;
        if (!work.path.isEmpty() && work.pathCopy.isEmpty()) {
            gesture->ensureSelected(&image, work.path.toFillPolygon(identity));
        } else if (!work.path.isEmpty() && !work.pathCopy.isEmpty()) {
            const QPolygonF target = work.path.toFillPolygon(identity);
            gesture->ensureSelected(&image, target);
            gesture->copySpans(&image, &image, target, work.pathCopy.toFillPolygon(identity));
        } else if (work.path.isEmpty() && work.pathCopy.isEmpty() && !work.bound.isEmpty()
                   && !work.boundCopy.isEmpty()) {
            const QPolygonF target = work.bound.toFillPolygon(identity);
            gesture->ensureSelected(&image, target);
            gesture->applyMy(&image, &image, target, work.boundCopy.toFillPolygon(identity));
            RegionPreset patch = work;
            patch.heal = image.copy(PatchTool::healRect(work.bound));
            preset.patchPreset.append(patch);
            work = RegionPreset();
            committed = true;
        }
    }

    if (!painted(preset.spotRemovalPreset, &RegionPreset::mask))
        return committed;
    ownPixels(image);
    QPainter painter(&image);
    for (const RegionPreset &region : qAsConst(preset.spotRemovalPreset)) {
        if (region.mask.isNull())
            continue;
        // The source takes on the tone around its target, so a spot in a shadow stays as dark.
        const QPoint target = region.bound.boundingRect().topLeft().toPoint();
        const QImage source = SpotSource::tonedSource(image, region.boundCopy.boundingRect().toRect(), target,
                                                      region.mask);
        if (source.isNull())
            continue;
        painter.drawImage(target, withMask(source, region.mask));
    }
    return committed;
}
