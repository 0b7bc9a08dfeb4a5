// Baking edits into the photo, and the analyses that fill an edit state from a photo.
#include "engine/engine.h"

#include "algorithms/autocorrection.h"
#include "algorithms/colorize.h"
#include "render/blur.h"
#include "render/cpurenderer.h"
#include "render/cpurendererthread.h"
#include "app/busywait.h"
#include "app/logcolors.h"
#include "render/rays.h"
#include "app/tuning.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <iterator>

namespace {

// Serialises every automatic correction in the process. Not recursive: see autoCorrect.
QMutex autoCorrectMutex;
// Set while this thread runs an automatic correction.
thread_local bool autoCorrectActive = false;
// The last analysis copy of a document's source, under autoCorrectMutex: the light and the colour
// correction of one photo read the same pixels, and scaling 24 MP down holds the GUI thread.
// The source's cache key changes with its pixels.
struct {
    qint64 key = 0;
    QSize size;
    QImage image;
} analysisCache;

} // namespace

void Engine::applyFacePlastic()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset &p = doc->preset;
    const GlamourPreset neutral;
    const bool reshaped = std::any_of(p.glamourPresets.cbegin(), p.glamourPresets.cend(),
                                      [&](const GlamourPreset &face) {
                                          return !face.plasticEquals(neutral);
                                      });
    if (!reshaped)
        return;

    waitRenderer();
    warpFaces(p.originImg, p);
    p.mainImg = p.originImg;
    p.croppedFileImg = p.originImg;

    // The faces are detected again when a tool needs them.
    p.glamourPresets.clear();
    emit facesBaked();
    emit baked(Bake::FaceShapes);
    if (usesGpu())
        m_views.gpu->setBaseImage(p.originImg);
}

void Engine::applySunrays()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset &p = doc->preset;
    if (p.sunraysPreset.amount == 0)
        return;

    waitRenderer();
    RaysGenerator::blendRays(p.originImg, doc->images[DocumentImage::Rays], p.sunraysPreset);
    p.mainImg = p.originImg;
    p.croppedFileImg = p.originImg;

    // The rays are in the pixels now, no longer in the parameters.
    p.sunraysPreset = doc->initialPreset.sunraysPreset;
    doc->images[DocumentImage::Rays] = QImage();
    p.rasterized = true;
    emit baked(Bake::Rays);
    if (usesGpu())
        m_views.gpu->setBaseImage(p.originImg);
}

void Engine::computeFullRays(Document *document)
{
    if (!document || !m_raysGenerator)
        return;
    const bool current = document == currentDocument();
    const QImage photo = document->preset.mainImg;
    const SunraysPreset rays = document->preset.sunraysPreset;
    const bool lowQuality = m_raysGenerator->isLowQuality();
    const RaysGenerator::ViewFrame frame = RaysGenerator::frameOf(document, photo);
    QImage built, visible;
    BusyWait::aside([&] {
        built = RaysGenerator::finalLayer(photo, rays, lowQuality);
        if (!built.isNull())
            visible = RaysGenerator::visiblePart(built, float(built.height()) / float(photo.height()), frame, lowQuality);
    });
    // Nothing closes the photo during the wait; should it have, the rays have no photo to go to.
    if (built.isNull() || (current && document != currentDocument()))
        return;
    m_raysGenerator->useFinalWork(photo);
    document->images[DocumentImage::Rays] = built;
    document->images[DocumentImage::RaysView] = visible;
}

bool Engine::rasterize()
{
    Document *doc = currentDocument();
    if (!doc)
        return false;

    waitRenderer();
    renderFinal();
    // A preview asked for meanwhile may have started after the full render: the result is read
    // with the renderer idle.
    waitRenderer();
    // The document may only change through user input, which was held back.
    if (doc != currentDocument())
        return false;
    // Nothing is reset before the result is known to be there. Taken over, not copied: a fresh
    // copy of a large photo held the window for its page faults.
    const QImage baked = takeFinalRender("rasterize");
    if (baked.isNull())
        return false;

    Preset &p = doc->preset;
    p = doc->initialPreset;
    p.originImg = baked;
    p.mainFileImg = baked;
    p.mainImg = baked;
    p.cropPreset.rect = QRectF(0, 0, baked.width(), baked.height());
    p.croppedFileImg = p.mainImg;
    doc->images[DocumentImage::ToneTexture] = QImage();
    doc->images[DocumentImage::ToneView] = QImage();
    p.rasterized = true;
    return true;
}

void Engine::rasterizeRegions()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    waitRenderer();

    // Faces, patches and the region and face stages, all on the render thread (they draw on the
    // state's sourceImg) and on a copy of the state: the window paints meanwhile, and whatever
    // its timers read of the document stays as it was until the bake is in.
    const bool faces = fillFoundFaces();
    Preset work = doc->preset;
    const QImage &source = doc->images[DocumentImage::Source];
    CpuRendererThread thread;
    thread.setParameters(&doc->images, &work, QTransform(), nullptr, source.width(),
                         source.height(), false, QRectF());
    thread.setStages(true, true, true, true, true, true, true, false, false, false, false);
    thread.setPrologue([this, &work, faces] {
        work.sourceImg = work.originImg.convertToFormat(QImage::Format_RGB888);
        if (faces)
            warpFaces(work.sourceImg, work);
        applyPatch(work.sourceImg, work);
    });
    thread.start(QThread::InheritPriority);
    BusyWait::quietly(&thread, -1);
    thread.wait();
    // Nothing closes the photo during the wait; should it have, the bake is not for the new one.
    if (doc != currentDocument())
        return;
    Preset &p = doc->preset;
    p.sourceImg = work.sourceImg;

    p.rasterized = true;
    p.originImg = p.sourceImg;
    p.croppedFileImg = p.sourceImg;

    p.spotRemovalPreset.clear();
    p.spotAdjustmentPreset.clear();
    p.graduatedPreset.clear();
    p.radialPreset.clear();
    p.healingBrushPreset.clear();
    p.patchPreset.clear();
    p.glamourPresets.clear();
    p.redEyesPreset.regions.clear();
    emit facesBaked();
    regionsBaked = true;
}

void Engine::rasterizeTransform()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    waitRenderer();
    Preset &p = doc->preset;
    p.rasterized = true;
    // mainImg already holds the cropped and corrected photo.
    p.originImg = p.mainImg;
    p.croppedFileImg = p.mainImg;

    const Preset initial = doc->initialPreset;
    p.cropPreset = initial.cropPreset;
    p.geometryPreset = initial.geometryPreset;
    p.cropPreset.rect = QRectF(0, 0, p.originImg.width(), p.originImg.height());
    transformBaked = true;
}

void Engine::autoCorrect(bool whiteBalance, bool contrast, bool exposure, bool tones, bool curves,
                         Preset *target, QSize size, const QImage *image)
{
    // The lock is not recursive and setPreset is emitted under it: a panel reacting to that
    // signal by starting another correction would block this thread for ever.
    if (autoCorrectActive) {
        qWarning().noquote() << LogColor::Warning
                             << "autoCorrect: called again while it runs, skipped";
        return;
    }
    QMutexLocker lock(&autoCorrectMutex);
    Document *doc = currentDocument();
    if (!doc)
        return;
    autoCorrectActive = true;

    // Reads the analysis copy (made once per photo and size) and runs the steps into `into`.
    const QImage source = image ? QImage() : doc->images[DocumentImage::Source];
    const auto correct = [&](Preset *into) {
        QImage working;
        if (image) {
            working = image->convertToFormat(QImage::Format_RGB888);
        } else {
            if (analysisCache.image.isNull() || analysisCache.key != source.cacheKey()
                || analysisCache.size != size) {
                analysisCache.image = AutoCorrection::analysisImage(source, size);
                analysisCache.key = source.cacheKey();
                analysisCache.size = size;
            }
            // The steps write into their copy, never into the cached one.
            working = analysisCache.image;
        }
        // Indexed by step code: 0 tones, 1 exposure, 2 contrast, 3 white balance.
        const bool wanted[AutoCorrection::LightStepCount] = {tones, exposure, contrast, whiteBalance};
        for (int k = 0; k < Tuning::AutoCorrectSteps; ++k) {
            const int code = Tuning::autoCorrectOrder[k];
            if (code >= 0 && code < AutoCorrection::LightStepCount && wanted[code])
                AutoCorrection::lightSteps[code](working, into);
        }
        if (curves)
            autoCurves(working, into->curvePreset);
    };

    if (target || QThread::currentThread() != thread()) {
        correct(target ? target : &doc->preset);
    } else {
        // The document's own state: the analysis of a large photo takes a while, so it and the
        // steps run aside on a copy while the window paints, and what the steps set comes back.
        Preset work = doc->preset;
        BusyWait::aside([&] { correct(&work); });
        // Nothing closes the photo during the wait; should it have, the values are not for the new one.
        if (doc != currentDocument()) {
            autoCorrectActive = false;
            return;
        }
        Preset &into = doc->preset;
        std::copy(std::begin(work.partExp), std::end(work.partExp), std::begin(into.partExp));
        into.exposure = work.exposure;
        into.contrast = work.contrast;
        into.temp = work.temp;
        into.tintPreset = work.tintPreset;
        into.curvePreset = work.curvePreset;
    }

    if (!target)
        emit setPreset(doc->preset);
    autoCorrectActive = false;
}

void Engine::computeAutoImprove(Preset &preset, QSize size, QImage &image)
{
    computeAutoImprove(&preset, size, image.isNull() ? nullptr : &image);
}

void Engine::computeAutoImprove(Preset *target, QSize size, const QImage *source)
{
    if (!target)
        return;
    const QImage &from = source && !source->isNull() ? *source : target->mainImg;
    if (from.isNull() || size.isEmpty())
        return; // nothing to analyse
    QImage working = AutoCorrection::analysisImage(from, size);
    if (working.isNull())
        return;

    // Each step measures the image as the steps before it left it.
    Preset copy = *target;
    copy.autoImprove.curveValue = CurvePreset(); // identity channels
    autoCurves(working, copy.autoImprove.curveValue);
    blurImage(working, working, 20);
    autoDynamicRange(working, &copy);
    autoExposure(working, &copy);
    autoContrast(working, &copy);
    autoVibrance(working, &copy);
    autoSky(working, &copy);

    AutoImprovePreset &into = target->autoImprove;
    into.curveValue = copy.autoImprove.curveValue;
    into.hdrRef = copy.autoImprove.hdrValue;
    into.exposureValue = copy.exposure.value;
    into.contrastValue = copy.contrast.value;
    into.vibranceValue = copy.vibrance.value;
    into.skySaturationRef = copy.autoImprove.skySaturation;
    into.skyLightnessRef = copy.autoImprove.skyLightness;
}

QImage Engine::colorize(QImage &image, bool useNew)
{
    qDebug().noquote() << LogColor::Reset << (useNew ? "new colorize" : "old colorize");
    QImage result;
    if (useNew) {
        image = image.convertToFormat(QImage::Format_RGBA8888);
        result = Colorize::colorizeNew(image);
    } else {
        image = image.convertToFormat(QImage::Format_RGB888);
        result = Colorize::colorize(image);
    }
    image = result;
    return result.convertToFormat(QImage::Format_RGB888);
}
