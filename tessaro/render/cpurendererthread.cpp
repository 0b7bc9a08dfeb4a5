/*
 * Renders one edit state in a fixed sequence on its own thread. The setters store parameters and
 * unowned pointers, so they have to run before the thread starts. run() first calls the optional
 * prologue, then edits the preset's sourceImg in place stage by stage. With a destination, the
 * colour workers follow, and toning, HDR lift and blur then rework their result. Overlays come
 * last, on the destination or, without one, on sourceImg. A cut-out mode leaves this path early,
 * and blurredBase is filled at two points because the regions and the colour workers need
 * different states of the image.
 */
#include "render/cpurendererthread.h"

#include "app/largeimage.h"
#include "render/rays.h"

#include "render/blur.h"
#include "render/clipartpaint.h"
#include "presets/toolmode.h"
#include "render/fxthread.h"
#include "render/maskcorrectionthread.h"
#include "render/toning.h"
#include "render/viewscale.h"
#include "presets/preset.h"
#include "app/tuning.h"
#include "render/labelpainter.h"

#include <QPainter>

#include <cmath>
#include <new>

namespace {

// Written once at start-up, before any render runs; read by every render thread.
ClipartPaint &clipartPaint()
{
    static ClipartPaint paint;
    return paint;
}

} // namespace

void setClipartPaint(ClipartPaint paint)
{
    clipartPaint() = std::move(paint);
}

CpuRendererThread::CpuRendererThread(QObject *parent) : ThreadPool(parent), label(new LabelPainter)
{
    // The class gives this array no initialiser, so a thread whose setStages() was not called runs
    // with each stage on.
    for (bool &s : stages)
        s = true;
    const int n = QThread::idealThreadCount();
    // A failed allocation still appends its null pointer and the constructor carries on after
    // logging, so code walking this list must expect null entries. qDeleteAll() copes with them.
    for (int i = 0; i < n; ++i)
        maskThreads.append(new (std::nothrow) MaskCorrectionThread);
    for (MaskCorrectionThread *t : qAsConst(maskThreads))
        if (!t)
            qCritical("can't init threads");
}

CpuRendererThread::~CpuRendererThread()
{
    qDeleteAll(maskThreads);
}

void CpuRendererThread::setParameters(DocumentImages *images_, Preset *preset_,
                                      const QTransform &transform_, QImage *destination_,
                                      int width, int height, bool fullResolution_,
                                      const QRectF &visibleRect_)
{
    images = images_;
    preset = preset_;
    transform = transform_;
    // m11 equals the scale only while the transform neither rotates nor shears; radii and mask
    // sizes are derived from it.
    viewScale = float(transform_.m11());
    destination = destination_;
    outputWidth = width;
    outputHeight = height;
    fullResolution = fullResolution_;
    visibleRect = visibleRect_;
}

void CpuRendererThread::setStages(bool reserved1, bool reserved2, bool brushRegions,
                                  bool graduatedRegions, bool radialRegions, bool portraitRetouch,
                                  bool redEyes, bool overlays, bool unsharpPreparation,
                                  bool colourStage, bool blur)
{
    // The order must follow the Stage enum, since the position in this array is the index that
    // run() tests.
    const bool values[StageCount] = {reserved1,       reserved2, brushRegions,       graduatedRegions,
                                     radialRegions,   portraitRetouch, redEyes,      overlays,
                                     unsharpPreparation, colourStage, blur};
    for (int i = 0; i < StageCount; ++i)
        stages[i] = values[i];
}

void CpuRendererThread::setThreads(QVector<FxThread *> *workers)
{
    colourWorkers = workers;
    ThreadPool::setThreads(workers);
}

// A 6000 x 4000 image at view scale 0.25 gives 10000 / 5000 * 0.25 = 0.5 times the tuning value,
// so the blur looks alike at different zooms.
float CpuRendererThread::partExpRadius(const QImage &working, float viewScale)
{
    return float(working.height() + working.width()) / 5000.0f * viewScale *
           Tuning::partExpRadius.load();
}

// Stops at the first non-zero value, so run() skips a whole-image copy and blur when no region
// needs them.
bool CpuRendererThread::regionsUsePartExp() const
{
    for (const QVector<RegionPreset> *list :
         {&preset->spotAdjustmentPreset, &preset->graduatedPreset, &preset->radialPreset}) {
        for (const RegionPreset &region : *list)
            for (const PartExpPreset &p : region.partExp)
                if (p.value != 0)
                    return true;
    }
    return false;
}

void CpuRendererThread::run()
{
    if (prologue) {
        // Moved out and cleared before the call, so a second start does not repeat it; what the
        // callable captured is released at the end of this block. It runs even when the preset or
        // images are null.
        const std::function<void()> work = std::move(prologue);
        prologue = nullptr;
        work();
    }
    if (!preset || !images)
        return;
    // The preset's base image of a CPU render: every stage below edits it in place.
    QImage &renderImg = preset->sourceImg;

    if (ToolMode::traits(preset->mode).cutout) {
        renderCutout();
        return;
    }

    const QImage &working = (*images)[DocumentImage::Source];
    // Taken before the rays and the retouch touch the image, so the regions get a base free of
    // those edits.
    if (regionsUsePartExp()) {
        blurredBase = LargeImage::copy(renderImg);
        blurImage(blurredBase, blurredBase, partExpRadius(working, viewScale));
    }

    // Each stage works on the pixels left by the one before, so changing this order changes the
    // picture.
    blendSunrays(renderImg);
    if (stages[RedEyes])
        renderRedEyes(renderImg);
    if (stages[PortraitRetouch])
        renderPortraitRetouch(renderImg);
    if (stages[BrushRegions])
        renderBrushRegions(renderImg);
    if (stages[GraduatedRegions])
        renderGraduatedRegions(renderImg);
    if (stages[RadialRegions])
        renderRadialRegions(renderImg);
    if (stages[UnsharpPreparation])
        prepareUnsharpMask(renderImg);

    if (destination) {
        if (stages[ColourStage]) {
            // Comes before the copy below, so both blurredBase and the workers start from the
            // corrected sky. It also sets or clears skyMask, which decides whether the workers get
            // a mask or null.
            renderSky(renderImg);
            const QImage *mask = skyMask.isNull() ? nullptr : &skyMask;
            bool usesBase = preset->clarityPreset.value != 0;
            for (const PartExpPreset &p : preset->partExp)
                usesBase = usesBase || p.value != 0;
            if (usesBase) {
                blurredBase = LargeImage::copy(renderImg);
                blurImage(blurredBase, blurredBase, partExpRadius(working, viewScale));
            }
            if (colourWorkers) {
                for (FxThread *w : *colourWorkers) {
                    if (!w)
                        continue;
                    w->setVibranceMask(mask);
                    if (usesBase)
                        w->setBlurredImage(&blurredBase);
                }
            }
            startAndWait();
            // Withdraws the pointer, as blurredBase is refilled by the next render that needs it.
            if (colourWorkers)
                for (FxThread *w : *colourWorkers)
                    if (w)
                        w->setBlurredImage(nullptr);
            renderToning();
            renderHdr();
        }
        if (stages[Blur])
            applyBlur();
    }

    if (stages[Overlays])
        drawOverlays(destination ? *destination : renderImg);
    // A full render is mostly baked into the photo the view shows next: halved here, its first
    // reductions do not read the whole photo on the GUI thread.
    if (fullResolution && destination)
        prepareHalves(*destination);
}

// The render's own copy of the visible rays layer: the GUI thread may rebuild the document's.
void CpuRendererThread::blendSunrays(QImage &renderImg)
{
    if (!preset || preset->sunraysPreset.amount == 0 || sunraysImage.isNull())
        return;
    RaysGenerator::blendRays(renderImg, sunraysImage, preset->sunraysPreset);
}

void CpuRendererThread::prepareUnsharpMask(const QImage &renderImg)
{
    // This writes into the shared document images. With radius or amount at zero the entry becomes
    // a null image, so no blur of an earlier state stays behind.
    QImage &sharp = (*images)[3];
    if (preset->unsharpMask.radius != 0.0f && preset->unsharpMask.amount != 0.0f)
        blurImage(renderImg, sharp, preset->unsharpMask.radius * viewScale);
    else
        sharp = QImage();
}

void CpuRendererThread::renderToning()
{
    const TonePreset &tone = preset->tonePreset;
    if (tone.opacity == 0 || destination->isNull())
        return;
    QPainter painter(destination);
    painter.setCompositionMode(QPainter::CompositionMode(toneCompositionMode(tone.blend)));
    painter.setOpacity(tone.opacity / 100.0);
    if (tone.mode != 0) {
        // No texture toning while crop or geometry frame the photo.
        if (ToolMode::traits(preset->mode).ownsView)
            return;
        // The full render stretches the texture to the destination, ignoring its proportions; the
        // view render draws ToneView unscaled from the corner, so that image has to match the view
        // already.
        if (fullResolution) {
            const QImage &texture = (*images)[DocumentImage::ToneTexture];
            if (!texture.isNull())
                painter.drawImage(QPointF(0, 0),
                                  texture.scaled(destination->size(), Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation));
        } else {
            const QImage &texture = (*images)[DocumentImage::ToneView];
            if (!texture.isNull())
                painter.drawImage(QPointF(0, 0), texture);
        }
    } else {
        // Plain colour toning writes the pixels through fillToning(), so the painter must let go
        // of the image first.
        painter.end();
        fillToning(*destination, QColor(tone.color.r, tone.color.g, tone.color.b),
                   toneCompositionMode(tone.blend), tone.opacity / 100.0);
    }
}

int CpuRendererThread::toneCompositionMode(int blend)
{
    // For example 13 (Multiply) is returned as it is, while 24, the first raster operation after
    // Exclusion, and 1000 both become Overlay.
    return blend >= QPainter::CompositionMode_SourceOver
            && blend <= QPainter::CompositionMode_Exclusion
        ? blend
        : QPainter::CompositionMode_Overlay;
}

// Squaring makes small values gentle: at scale 1 and a size sum of 5000, 10 gives 0.2, 50 gives 5
// and 100 gives 20. The sign survives, so -50 gives -5.
float CpuRendererThread::blurRadius(float v, float viewScale, int sizeSum)
{
    return viewScale * (v * v * (v < 0 ? -1.0f : 1.0f) / 500.0f) * (float(sizeSum) / 5000.0f);
}

void CpuRendererThread::applyBlurTo(QImage &dest, int value, int blend, float viewScale,
                                    int sizeSum)
{
    if (value == 0 || dest.isNull())
        return;
    const float r = blurRadius(float(value), viewScale, sizeSum);
    const QImage::Format format = dest.format();
    // Full strength needs no mix, so the blur runs in place and saves a second image.
    if (blend == 100) {
        blurImage(dest, dest, r);
        if (dest.format() != format)
            dest = dest.convertToFormat(format);
        return;
    }
    QImage blurred;
    blurImage(dest, blurred, r);
    // The mix below pairs bytes by position, which holds only when both images have the same pixel
    // format.
    if (blurred.format() != format)
        blurred = blurred.convertToFormat(format);
    const float a = blend / 100.0f;
    const int bytes = dest.bytesPerLine() < blurred.bytesPerLine() ? dest.bytesPerLine()
                                                                   : blurred.bytesPerLine();
    for (int y = 0; y < dest.height(); ++y) {
        uchar *d = dest.scanLine(y);
        const uchar *b = blurred.constScanLine(y);
        // Works per byte whatever the channel: at blend 25 a byte of 100 over a blurred 200
        // becomes 50 + 75 = 125.
        for (int i = 0; i < bytes; ++i)
            d[i] = uchar(float(b[i]) * a + float(d[i]) * (1.0f - a));
    }
}

void CpuRendererThread::applyBlur()
{
    applyBlurTo(*destination, preset->blur.value, preset->blur.blend, viewScale,
                outputWidth + outputHeight);
}

// Clipart first, then texts and stickers, with one painter on the rendered image.
void CpuRendererThread::drawOverlays(QImage &target)
{
    if (!preset || target.isNull()
        || (preset->clipartPresets.isEmpty() && preset->labelPresets.isEmpty()))
        return;
    // Qt applies the left factor first, so a point goes through the view transform and then the
    // overlay transform.
    const QTransform map = transform * overlayTransform;
    QPainter painter(&target);
    // Without a registered callback the clipart is skipped and the labels are still drawn.
    if (const ClipartPaint &paint = clipartPaint())
        paint(painter, *preset, map);
    label->draw(painter, preset, map, QPointF(0, 0), QRectF(), false);
}
