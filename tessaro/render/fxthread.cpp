#include "render/fxthread.h"

#include "app/logcolors.h"
#include "render/pixelmath.h"
#include "render/pixelsteps.h"
#include "render/presetpixel.h"
#include "presets/curvepreset.h"
#include "presets/preset.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>

using PixelMath::clampByte;
using PixelMath::clampInt;
using PixelMath::truncByte;

int FxThread::activeCount = 0;
QMutex FxThread::mutex;

namespace {

// Values of the planes kept between renders, over all bands of one render and both planes:
// 192 MB of floats, enough for the grain and the vignette of a 24 MP photo, so a repeated
// full-size render (another save of the same edit) computes them once.
constexpr qint64 kPlaneCacheValues = qint64(48) << 20;

// truncByte without branches, so that simple loops vectorise; the same result for every input.
inline uchar truncByteFlat(float v)
{
    v = v > 0.0f ? v : 0.0f;
    v = v < 255.0f ? v : 255.0f;
    return uchar(int(v));
}

inline bool isRgbOfSize(const QImage *image, const QSize &size)
{
    return image && !image->isNull() && image->format() == QImage::Format_RGB888
        && image->size() == size;
}

// The unsharp mask over n bytes: the change computed as the table of deltas holds it, since a
// lookup per byte does not vectorise.
__attribute__((target_clones("avx2", "default"), optimize("no-trapping-math")))
void sharpenRow(uchar *px, const uchar *blurred, int n, const PixelSteps::UnsharpStep &step)
{
    const PixelSteps::UnsharpStep s = step;
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        // truncByteFlat, written out: a function of other options is not inlined here.
        float v = float(px[i]) + s.delta(px[i] - blurred[i]);
        v = v > 0.0f ? v : 0.0f;
        v = v < 255.0f ? v : 255.0f;
        px[i] = uchar(int(v));
    }
}

// Clarity: the unsharp mask with threshold 0 always lets the whole difference through.
__attribute__((target_clones("avx2", "default")))
void clarityRow(uchar *px, const uchar *blurred, int n, float twoA)
{
#pragma omp simd
    for (int i = 0; i < n; ++i)
        px[i] = truncByteFlat(float(px[i]) + twoA * float(px[i] - blurred[i]));
}

// The hue back into 0..359, saturation and lightness into 0..255.
__attribute__((target_clones("avx2", "default")))
void wrapHsl(int *H, int *S, int *L, int n)
{
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        int h = H[i] % 360;
        h = h < 0 ? h + 360 : h;
        H[i] = h;
        S[i] = clampInt(S[i], 0, 255);
        L[i] = clampInt(L[i], 0, 255);
    }
}

void warn(const char *text)
{
    qWarning().noquote().nospace() << LogColor::Warning << text << LogColor::Reset;
}

inline bool isSet(const QImage *image)
{
    return image && !image->isNull();
}

} // namespace

FxThread::FxThread(QObject *parent)
    : QThread(parent)
{
    std::memset(contrastTable, 0, sizeof contrastTable);
}

void FxThread::setParameters(const QImage *source, QImage *destination, const QImage *sharpBlurred,
                             int firstRow, int lastRow, const Preset *preset, int count)
{
    this->source = source;
    this->destination = destination;
    sharpBlurredImage = sharpBlurred;
    this->firstRow = firstRow;
    this->lastRow = lastRow;
    this->preset = preset;
    m_bandCount = std::max(count, 1);
    m_ready.store(false);
    m_nextRow.store(firstRow);
    QMutexLocker lock(&mutex);
    activeCount = count;
}

void FxThread::setBlurredImage(const QImage *image)
{
    blurredImage = image;
}

void FxThread::setVibranceMask(const QImage *image)
{
    maskImage = image;
}

void FxThread::setSiblings(const QVector<FxThread *> *siblings)
{
    m_siblings = siblings;
}

void FxThread::run()
{
    // The mask is for this run only; the run keeps its own pointer, since other workers may still
    // be working on rows of this band when this worker is done.
    m_runMask = maskImage;
    maskImage = nullptr;
    renderBand();
    bool last;
    {
        QMutexLocker lock(&mutex);
        last = --activeCount == 0;
    }
    // Emitted outside the lock: a directly connected slot may start the next render.
    if (last)
        emit done();
}

void FxThread::renderBand()
{
    if (!preset || !isSet(source) || !destination)
        return;
    const QSize size = source->size();
    if (!isRgbOfSize(source, size) || !isRgbOfSize(destination, size)) {
        warn("FxThread: source and destination must be RGB888 images of one size");
        return;
    }
    const int first = std::max(firstRow, 0);
    const int last = std::min(lastRow, size.height());
    if (first >= last)
        return;

    // The only write access to a shared image: bits() may detach the destination, so the workers
    // take it one at a time; everything else is read through constScanLine, which never detaches.
    uchar *dstBits;
    {
        QMutexLocker lock(&mutex);
        dstBits = destination->bits();
    }
    const qsizetype dstStride = destination->bytesPerLine();

    prepareTables();
    m_grainFilled = m_grainPlane.filled;
    m_vignetteFilled = m_vignettePlane.filled;
    m_nextRow.store(first);
    // Publishes the tables to the workers that come to help.
    m_ready.store(true, std::memory_order_release);

    std::vector<float> scratch[2];
    for (std::vector<float> &row : scratch)
        row.resize(size_t(size.width()));
    renderRows(dstBits, dstStride, scratch);
    // Only read by the next run's preparation, after every worker of this one has finished.
    for (Plane *plane : {&m_grainPlane, &m_vignettePlane})
        if (plane->cached)
            plane->filled = true;
    m_ready.store(false);
    helpSiblings(dstBits, dstStride, scratch);
}

void FxThread::renderRows(uchar *dstBits, qsizetype dstStride, std::vector<float> (&scratch)[2])
{
    // A few rows per take: fine enough to even out the bands, coarse enough to keep the counter
    // out of the way.
    constexpr int kRowsPerTake = 4;
    const int width = source->width();
    const int last = std::min(lastRow, source->height());
    for (;;) {
        const int y0 = m_nextRow.fetch_add(kRowsPerTake, std::memory_order_relaxed);
        if (y0 >= last)
            return;
        for (int y = y0; y < std::min(y0 + kRowsPerTake, last); ++y) {
            const uchar *src = source->constScanLine(y);
            uchar *px = dstBits + y * dstStride;
            if (px != src)
                std::memcpy(px, src, size_t(width) * 3);
            processRow(y, px, width, scratch);
        }
    }
}

void FxThread::helpSiblings(uchar *dstBits, qsizetype dstStride, std::vector<float> (&scratch)[2])
{
    if (!m_siblings)
        return;
    const int n = m_siblings->size();
    const int self = m_siblings->indexOf(this);
    for (int k = 1; k < n; ++k) {
        FxThread *other = m_siblings->at((std::max(self, 0) + k) % n);
        if (!other || other == this || !other->m_ready.load(std::memory_order_acquire))
            continue;
        // Only the workers of this render: same images, same edit state.
        if (other->source != source || other->destination != destination
            || other->preset != preset)
            continue;
        other->renderRows(dstBits, dstStride, scratch);
    }
}

void FxThread::prepareTables()
{
    const Preset &p = *preset;
    Plan &plan = m_plan;
    plan = Plan();
    const QSize size = source->size();

    // Contrast around the image's pivot.
    PixelSteps::buildContrastTable(contrastTable, p.contrast.value, p.contrast.mean);

    for (int i = 0; i < PartExpPreset::Count; ++i)
        partialExposure.setRange(PartialExposure::Range(i), p.partExp[i].value, p.partExp[i].level,
                                 p.partExp[i].saturation, p.partExp[i].compression);
    partialExposure.prepare();

    hueRanges.prepare(p.hsl, p.bw, p.state);

    const CurvePreset &curves = p.curvePreset;
    const bool curvesOn = curves.rgb.size() >= 2 || curves.r.size() >= 2 || curves.g.size() >= 2
        || curves.b.size() >= 2;
    if (curvesOn) {
        auto fill = [](const QPolygonF &points, std::vector<uchar> &table) {
            if (points.size() >= 2) {
                curveToLut(points, table, 256);
            } else {
                table.resize(256);
                for (int i = 0; i < 256; ++i)
                    table[size_t(i)] = uchar(i);
            }
        };
        fill(curves.rgb, curveRgb);
        fill(curves.r, curveR);
        fill(curves.g, curveG);
        fill(curves.b, curveB);
    }

    // Stage switches.
    const bool blurred = isRgbOfSize(blurredImage, size);
    const bool sharp = isRgbOfSize(sharpBlurredImage, size);
    if ((isSet(blurredImage) && !blurred) || (isSet(sharpBlurredImage) && !sharp))
        warn("FxThread: blurred image does not match the source; stage skipped");

    // An amount of 0 leaves every byte as it is.
    plan.unsharp = sharp && p.unsharpMask.amount != 0.0f;
    // The sharpening step depends only on the difference to the blurred copy.
    if (plan.unsharp)
        plan.unsharpStep = PixelSteps::UnsharpStep(p.unsharpMask.amount, p.unsharpMask.treshold,
                                                   smoothK);
    plan.lut = p.lutPreset.opacity != 0 && p.lutPreset.size() != 0 && m_lut.prepare(p.lutPreset);
    plan.clarity = blurred && p.clarityPreset.value != 0;
    plan.clarityTwoA = 2.0f * (p.clarityPreset.value * 0.25f * 0.01f);

    const bool contrastOn = p.contrast.value != 0;
    plan.tone = curvesOn || contrastOn;
    if (plan.tone) {
        const std::vector<uchar> *channel[3] = {&curveR, &curveG, &curveB};
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) {
                int v = i;
                if (curvesOn)
                    v = curveRgb[(*channel[c])[size_t(i)]];
                if (contrastOn)
                    v = contrastTable[v];
                m_tone[c][i] = uchar(v);
            }
    }

    plan.partExp = blurred && partialExposure.isActive();

    if (p.temp.value != 0) {
        plan.wb = whiteBalanceAdaptation(p.temp);
        // A reference colour without chromaticity would write NaN: the stage is skipped.
        plan.whiteBalance = plan.wb.valid;
    }

    plan.tint = p.tintPreset.value != 0;
    if (plan.tint)
        PixelSteps::buildTintDeltas(m_tintDelta, p.tintPreset.value);

    const ColorBalancePreset &cb = p.colorBalancePreset;
    const uchar dark[3] = {cb.dark.r, cb.dark.g, cb.dark.b};
    const uchar range[3] = {cb.range.r, cb.range.g, cb.range.b};
    for (int c = 0; c < 3; ++c) {
        const int r = range[c] ? range[c] : 1;
        if (dark[c] != 0 || r != 255)
            plan.colorBalance = true;
        for (int i = 0; i < 256; ++i)
            m_balance[c][i] = clampByte((i - dark[c]) * 255 / r);
    }

    plan.vibrance = p.vibrance.value != 0;
    if (plan.vibrance && p.vibrance.value > 0 && m_runMask && !m_runMask->isNull()) {
        const int depth = m_runMask->depth();
        if (m_runMask->size() == size && (depth == 8 || depth == 24 || depth == 32)) {
            plan.vibranceMask = true;
            plan.maskStride = depth / 8;
        } else {
            warn("FxThread: vibrance mask does not match the source; ignored");
        }
    }

    plan.hueRanges = hueRanges.isActive();
    plan.saturation = p.state != 1 && p.saturation.value != 0;
    plan.exposure = p.exposure.value != 0;
    plan.hsl = plan.hueRanges || plan.saturation || plan.exposure;
    if (plan.exposure)
        m_exposureFalloff.build();

    plan.bw = p.state == 1;
    if (plan.bw)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i)
                m_bw[c][i] = std::min(std::max(float(i) * toBw[c], 0.0f), 255.0f);

    const VignettingPreset &frame = p.vignettingPreset;
    plan.vignette = frame.amount != 0;
    plan.grain = p.grainPreset.value != 0;
    if (plan.vignette) {
        const VignetteParams &v = plan.vignetteParams = vignetteParams(frame);
        preparePlane(m_vignettePlane,
                     {v.roundness, v.aspect, v.feather, v.midpoint, v.s, v.h, frame.left,
                      frame.right, frame.top, frame.bottom},
                     size);
    } else {
        m_vignettePlane = Plane();
    }
    if (plan.grain) {
        const GrainParams &g = plan.grainParams = grainParams(p.grainPreset, frame);
        preparePlane(m_grainPlane,
                     {g.amount, g.scale, g.seed, g.aspect, frame.left, frame.right, frame.top,
                      frame.bottom},
                     size);
    } else {
        m_grainPlane = Plane();
    }
    if (plan.vignette || plan.grain) {
        m_frameX.resize(size_t(size.width()));
        for (int x = 0; x < size.width(); ++x)
            m_frameX[size_t(x)] = frameCoordinate(frame.left, frame.right, x, size.width());
    }
}

// The grain noise and the vignette strength depend only on the pixel's place in the frame and a
// few values, not on the picture. A band keeps them from one render to the next, so edits of
// other stages do not pay for them again; a band too large for the budget computes them row by
// row.
void FxThread::preparePlane(Plane &plane, std::vector<float> key, const QSize &size)
{
    const int first = std::max(firstRow, 0);
    const int last = std::min(lastRow, size.height());
    key.push_back(float(size.width()));
    key.push_back(float(size.height()));
    key.push_back(float(first));
    key.push_back(float(last));
    const qint64 pixels = qint64(last - first) * size.width();
    if (!m_keepPlanes || pixels > kPlaneCacheValues / 2 / m_bandCount) {
        plane.cached = false;
        plane.filled = false;
        // Its rows go to the worker's own scratch row instead.
        std::vector<float>().swap(plane.values);
        return;
    }
    const bool same = plane.cached && plane.filled && key == plane.key;
    plane.cached = true;
    plane.filled = same;
    plane.first = first;
    plane.key = std::move(key);
    if (!same) {
        // A preview after a full-size render gives the large buffer back.
        if (plane.values.capacity() > 2 * size_t(pixels) + 4096)
            std::vector<float>().swap(plane.values);
        plane.values.resize(size_t(pixels));
    }
}

// The stages up to partial exposure each run over the whole row, the later ones over one chunk of
// the row after another. Stages act on single pixels, so each pixel still passes the stages in
// order, while each loop stays short and branch-free.
void FxThread::processRow(int y, uchar *px, int width, std::vector<float> (&scratch)[2]) const
{
    const Preset &p = *preset;
    const Plan &plan = m_plan;
    const int n = width * 3;

    if (plan.unsharp)
        sharpenRow(px, sharpBlurredImage->constScanLine(y), n, plan.unsharpStep);

    if (plan.lut)
        m_lut.applyRow(px, width);

    if (plan.clarity) {
        // The soft threshold of the sharpening with threshold 0 always lets the whole difference
        // through.
        clarityRow(px, blurredImage->constScanLine(y), n, plan.clarityTwoA);
    }

    if (plan.tone)
        for (int x = 0; x < width; ++x) {
            uchar *q = px + 3 * x;
            q[0] = m_tone[0][q[0]];
            q[1] = m_tone[1][q[1]];
            q[2] = m_tone[2][q[2]];
        }

    if (plan.partExp) {
        partialExposure.applyRow(px, blurredImage->constScanLine(y), width);
    }

    // The stages from white balance on run chunk by chunk, each chunk converted to planes once.
    // Table lookups alone are cheaper on the bytes as they are.
    const bool chunked = plan.whiteBalance || plan.vibrance || plan.hsl || plan.vignette
        || plan.grain;
    if (!chunked) {
        if (plan.tint)
            for (int x = 0; x < width; ++x)
                PixelSteps::applyTint(px + 3 * x, m_tintDelta);
        if (plan.colorBalance)
            for (int x = 0; x < width; ++x) {
                uchar *q = px + 3 * x;
                q[0] = m_balance[0][q[0]];
                q[1] = m_balance[1][q[1]];
                q[2] = m_balance[2][q[2]];
            }
        if (plan.bw)
            for (int x = 0; x < width; ++x) {
                uchar *q = px + 3 * x;
                q[0] = q[1] = q[2] = truncByteFlat(m_bw[0][q[0]] + m_bw[1][q[1]] + m_bw[2][q[2]]);
            }
        return;
    }

    // The rows of the vignette strength and the grain noise.
    const float *factor = nullptr;
    const float *grainValues = nullptr;
    if (plan.vignette || plan.grain) {
        const VignettingPreset &frame = p.vignettingPreset;
        const float fy = frameCoordinate(frame.top, frame.bottom, y, source->height());
        const float *fx = m_frameX.data();
        // The plane's row for y, computed when the plane does not hold it yet. Rows of one
        // band may be computed by several workers at once: each writes only its own rows, and a
        // plane that does not keep the band is computed into the calling worker's scratch row.
        auto row = [y, width](const Plane &plane, bool filled, std::vector<float> &own,
                              const auto &compute) -> const float * {
            if (!plane.cached) {
                compute(own.data());
                return own.data();
            }
            float *values = plane.values.data() + size_t(y - plane.first) * size_t(width);
            if (!filled)
                compute(values);
            return values;
        };
        if (plan.vignette) {
            const VignetteParams &v = plan.vignetteParams;
            factor = row(m_vignettePlane, m_vignetteFilled, scratch[0], [&](float *out) {
                for (int x = 0; x < width; ++x)
                    out[x] = vignetteFactor(v, fx[x], fy);
            });
        }
        if (plan.grain) {
            const GrainParams &g = plan.grainParams;
            grainValues = row(m_grainPlane, m_grainFilled, scratch[1],
                              [&](float *out) { grainRow(g, fy, fx, width, out); });
        }
    }

    const float vibrance = p.vibrance.value / 100.0f;
    const uchar *mask = plan.vibranceMask ? m_runMask->constScanLine(y) : nullptr;
    const int s = p.saturation.value;
    const HslTables &hsl = HslTables::instance();
    constexpr int Chunk = PixelChunk::Size;
    PixelChunk ch;
    alignas(32) int H[Chunk], S[Chunk], L[Chunk];
    alignas(32) float m[Chunk];
    for (int x0 = 0; x0 < width; x0 += Chunk) {
        const int n = std::min(Chunk, width - x0);
        uchar *q = px + 3 * x0;
        ch.load(q, n);
        if (plan.whiteBalance)
            ChunkStages::whiteBalance(plan.wb, ch, n);
        if (plan.tint)
            ChunkStages::tint(m_tintDelta, ch, n);
        if (plan.colorBalance)
            ChunkStages::tables(m_balance, ch, n);
        if (plan.vibrance) {
            if (mask)
                for (int i = 0; i < n; ++i)
                    m[i] = mask[(x0 + i) * plan.maskStride] / 255.0f;
            ChunkStages::vibrance(vibrance, ch, n, mask ? m : nullptr);
        }
        if (plan.hsl) {
            hsl.toHslChunk(ch, n, H, S, L);
            if (plan.hueRanges)
                hueRanges.applyRow(H, S, L, n);
            if (plan.saturation)
                PixelSteps::saturateRow(S, n, s);
            if (plan.exposure)
                m_exposureFalloff.applyRow(S, L, n, p.exposure.lut);
            wrapHsl(H, S, L, n);
            hsl.toRgbChunk(H, S, L, n, ch);
        }
        if (plan.bw)
            ChunkStages::grey(m_bw, ch, n);
        if (plan.vignette)
            ChunkStages::vignette(plan.vignetteParams, factor + x0, ch, n);
        if (plan.grain)
            ChunkStages::grain(plan.grainParams, grainValues + x0, ch, n);
        ch.store(q, n);
    }
}
