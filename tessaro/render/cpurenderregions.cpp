// The local-adjustment stages of the CPU render: adjustment-brush strokes, graduated and radial
// filters, each region corrected by the mask workers and composited onto the working image.

#include "render/cpurendererthread.h"

#include "render/blur.h"
#include "app/logcolors.h"
#include "render/maskcorrectionthread.h"
#include "presets/preset.h"
#include "render/regionmasks.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

using MaskPainter = void (*)(QImage &, const RegionPreset &, const QTransform &, const QPointF &);

bool usesPartExp(const RegionPreset &region)
{
    for (const PartExpPreset &p : region.partExp)
        if (p.value != 0)
            return true;
    return false;
}

bool usesUnsharp(const RegionPreset &region)
{
    return region.unsharpMask.radius != 0.0f && region.unsharpMask.amount != 0.0f;
}

// Every worker takes the job, rows interleaved over the workers that exist. False when there is
// no worker at all.
bool correctRegion(const QList<MaskCorrectionThread *> &threads, QThread::Priority priority,
                   const RegionPreset &region, QImage &work, const QImage *blurred,
                   const QImage &mask, const QImage &sharp, const QImage &source)
{
    QVector<MaskCorrectionThread *> workers;
    for (MaskCorrectionThread *t : threads)
        if (t)
            workers.append(t);
    const int n = workers.size();
    if (n == 0)
        return false;
    for (int i = 0; i < n; ++i) {
        workers[i]->setParameters(&region, &work, blurred, &mask, &sharp, &source, i, n);
        workers[i]->start(priority);
    }
    for (MaskCorrectionThread *t : qAsConst(workers))
        t->wait();
    return true;
}

// The region's own blur of its corrected copy. False when the blur could not allocate.
bool blurRegion(QImage &work, const BlurPreset &blur, float viewScale, int sizeSum)
{
    if (blur.value == 0)
        return true;
    const float r = CpuRendererThread::blurRadius(float(blur.value), viewScale, sizeSum);
    if (blur.blend == 100) {
        blurImage(work, work, r);
        return !work.isNull();
    }
    QImage blurred;
    blurImage(work, blurred, r);
    if (blurred.isNull())
        return false;
    QPainter painter(&work);
    painter.setOpacity(blur.blend / 100.0);
    painter.drawImage(0, 0, blurred);
    return true;
}

// dst = dst × (1 − m/255) + work × m/255 per byte, in integers so that equal inputs stay exact.
// Done by hand rather than through an alpha channel: that would cost a 32-bit copy of the whole
// image per region.
void blendThroughMask(QImage &dst, const QImage &work, const QImage &mask)
{
    uchar *bits = dst.bits();
    const qsizetype stride = dst.bytesPerLine();
    const uchar *workBits = work.constBits();
    const qsizetype workStride = work.bytesPerLine();
    const uchar *maskBits = mask.constBits();
    const qsizetype maskStride = mask.bytesPerLine();
    const int width = dst.width();
    const int height = dst.height();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        uchar *d = bits + y * stride;
        const uchar *w = workBits + y * workStride;
        const uchar *m = maskBits + y * maskStride;
        for (int x = 0; x < width; ++x) {
            const int a = m[x];
            if (a == 0)
                continue;
            for (int c = 3 * x; c < 3 * x + 3; ++c)
                d[c] = uchar((d[c] * (255 - a) + w[c] * a) / 255);
        }
    }
}

void copyPixels(const QImage &src, QImage &dst)
{
    const int bytes = src.width() * 3;
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(dst.scanLine(y), src.constScanLine(y), size_t(bytes));
}

struct RegionContext {
    QTransform map;
    QPointF origin;
    float viewScale;
    int sizeSum;
    const QImage *blurredBase;
    const QList<MaskCorrectionThread *> *threads;
    QThread::Priority priority;
};

// Graduated and radial regions: a mask over the whole image per region. The mask and the work
// copy are allocated once and reused by every region of the list.
void renderMaskedRegions(QImage &renderImg, QVector<RegionPreset> &regions, MaskPainter paint,
                         const RegionContext &ctx)
{
    if (regions.isEmpty() || renderImg.isNull())
        return;
    if (renderImg.format() != QImage::Format_RGB888)
        renderImg = renderImg.convertToFormat(QImage::Format_RGB888);
    QImage mask(renderImg.size(), QImage::Format_Grayscale8);
    QImage work(renderImg.size(), QImage::Format_RGB888);
    if (mask.isNull() || work.isNull()) {
        qWarning().noquote() << LogColor::Warning << "region stage: no memory for masks of"
                             << renderImg.width() << "x" << renderImg.height() << LogColor::Reset;
        return;
    }
    // Kept between regions too: the blur writes into an unshared image of the right size.
    QImage sharp;
    const QImage noSharp;
    for (RegionPreset &region : regions) {
        region.exposure.updateLut();
        paint(mask, region, ctx.map, ctx.origin);
        if (work.isNull() || work.size() != renderImg.size())
            work = QImage(renderImg.size(), QImage::Format_RGB888);
        if (work.isNull())
            return;
        // Without a blur only the pixels under the mask are read back, and the workers write
        // every one of them: the copy (and the first touch of the buffer's pages) is not needed.
        if (region.blur.value != 0)
            copyPixels(renderImg, work);
        const bool sharpen = usesUnsharp(region);
        if (sharpen)
            blurImage(renderImg, sharp, region.unsharpMask.radius * ctx.viewScale);
        if (!correctRegion(*ctx.threads, ctx.priority, region, work, ctx.blurredBase, mask,
                           sharpen ? sharp : noSharp, renderImg))
            return;
        if (!blurRegion(work, region.blur, ctx.viewScale, ctx.sizeSum))
            continue;
        blendThroughMask(renderImg, work, mask);
    }
}

} // namespace

void CpuRendererThread::renderGraduatedRegions(QImage &renderImg)
{
    const RegionContext ctx{transform * overlayTransform, clampedOrigin(transform), viewScale,
                            outputWidth + outputHeight, &blurredBase, &maskThreads, priority()};
    renderMaskedRegions(renderImg, preset->graduatedPreset, paintGraduatedMask, ctx);
}

void CpuRendererThread::renderRadialRegions(QImage &renderImg)
{
    const RegionContext ctx{transform * overlayTransform, clampedOrigin(transform), viewScale,
                            outputWidth + outputHeight, &blurredBase, &maskThreads, priority()};
    renderMaskedRegions(renderImg, preset->radialPreset, paintRadialMask, ctx);
}

// Brush strokes are corrected only inside the bounding rectangle of their outline.
void CpuRendererThread::renderBrushRegions(QImage &renderImg)
{
    QVector<RegionPreset> &regions = preset->spotAdjustmentPreset;
    if (regions.isEmpty() || renderImg.isNull())
        return;
    const QTransform map = transform * overlayTransform;
    const QPointF origin = clampedOrigin(transform);
    const qreal scale = overlayTransform.m11() * qreal(viewScale);
    const int sizeSum = outputWidth + outputHeight;
    for (RegionPreset &region : regions) {
        region.exposure.updateLut();
        if (region.mask.isNull())
            continue;
        const QRectF bounds = region.bound.boundingRect();
        const QPointF place = map.map(bounds.topLeft()) - origin;
        const QRect rect(qRound(place.x()), qRound(place.y()), qRound(bounds.width() * scale),
                         qRound(bounds.height() * scale));
        if (rect.isEmpty())
            continue;
        const QImage source = renderImg.copy(rect).convertToFormat(QImage::Format_RGB888);
        QImage blurred;
        if (renderImg.size() == blurredBase.size() && usesPartExp(region))
            blurred = blurredBase.copy(rect);
        QImage work = source.copy();
        const QImage mask = region.mask
                                .scaled(source.size(), Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_Grayscale8);
        if (source.isNull() || work.isNull() || mask.isNull())
            continue;
        QImage sharp;
        if (usesUnsharp(region))
            blurImage(source, sharp,
                      float(sizeSum) / 5000.0f * region.unsharpMask.radius * viewScale);
        if (!correctRegion(maskThreads, priority(), region, work, &blurred, mask, sharp, source))
            return;
        if (!blurRegion(work, region.blur, viewScale, sizeSum))
            continue;
        work = withAlphaChannel(work, mask);

        QImage toneLayer;
        const TonePreset &tone = region.tonePreset;
        if (tone.opacity != 0) {
            toneLayer = QImage(work.size(), QImage::Format_ARGB32);
            toneLayer.fill(QColor(tone.color.r, tone.color.g, tone.color.b));
            toneLayer = withAlphaChannel(toneLayer, mask);
        }
        QPainter painter(&renderImg);
        painter.drawImage(place, work);
        if (!toneLayer.isNull()) {
            painter.setCompositionMode(
                QPainter::CompositionMode(toneCompositionMode(tone.blend)));
            painter.setOpacity(tone.opacity / 100.0);
            painter.drawImage(place, toneLayer);
        }
    }
}
