// The hue-dependent corrections of the CPU render: red eyes and sky on the working image before
// the colour bands, the automatic dynamic-range lift on the destination after toning.

#include "render/cpurendererthread.h"

#include "render/blur.h"
#include "render/hueranges.h"
#include "render/pixelmath.h"
#include "presets/preset.h"
#include "app/tuning.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using PixelMath::clampInt;
using PixelMath::truncInt;

namespace {

// Applies the hue ranges to every pixel of an RGB888 image.
void correctImage(QImage &image, const HueRanges &ranges)
{
    const int width = image.width();
    image.bits(); // detach once, before the rows are shared out
#pragma omp parallel for schedule(static)
    for (int y = 0; y < image.height(); ++y) {
        uchar *row;
#pragma omp critical
        // scanLine() on a non-const image checks for sharing, so the calls are serialised; the
        // rows are disjoint and their pixels need no lock.
        row = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            ranges.correctPixel(row + 3 * x);
    }
}

} // namespace

// Callers subtract this from mapped points. An origin of (120, -30) gives (120, 0): the horizontal
// offset is removed, while the part above the edge keeps its negative coordinates and is clipped.
QPointF CpuRendererThread::clampedOrigin(const QTransform &t)
{
    const QPointF o = t.map(QPointF(0, 0));
    return QPointF(std::max(o.x(), 0.0), std::max(o.y(), 0.0));
}

// A trapezoid over the blue hues. 194 gives 13, 202 gives 120 and 211 gives 241; 212 to 238 give
// the full 255, and the fall mirrors the rise, from 241 at 239 to 13 at 256.
int CpuRendererThread::skyWeight(int hue)
{
    if (hue < 194 || hue > 256)
        return 0;
    if (hue <= 211)
        return int(float(hue - 193) / 19.0f * 255.0f);
    if (hue <= 238)
        return 255;
    return int(float(257 - hue) / 19.0f * 255.0f);
}

void CpuRendererThread::renderRedEyes(QImage &renderImg)
{
    const QVector<RedEyesRegion> &regions = preset->redEyesPreset.regions;
    if (regions.isEmpty() || renderImg.isNull())
        return;

    // Only the reds, strongly darkened and desaturated, over a wider range than the tuned one.
    HslPreset hsl[HslPreset::Count];
    // Left at its defaults and passed with state 0, so the preset's own black-and-white settings
    // do not enter this correction. The loop likewise copies just the geometry of the hue ranges,
    // not the user's shifts.
    BwPreset bw[BwPreset::Count];
    for (int i = 0; i < HslPreset::Count; ++i) {
        hsl[i].position = preset->hsl[i].position;
        hsl[i].range = preset->hsl[i].range;
        hsl[i].smooth = preset->hsl[i].smooth;
    }
    hsl[0].saturation = -100;
    hsl[0].lightness = -127;
    // A range of 30 becomes 45.
    hsl[0].range = int(float(hsl[0].range) * 1.5f);
    HueRanges ranges;
    ranges.prepare(hsl, bw, 0);

    const QPointF o = clampedOrigin(transform);
    const QRectF imageRect(renderImg.rect());
    const qreal overlayScale = overlayTransform.m11();
    for (const RedEyesRegion &region : regions) {
        const PositionedMask &m = region.mask;
        // The stored position is the centre of the mask, unlike the face part masks, whose
        // position is their top-left corner.
        const QPointF c = overlayTransform.map(transform.map(m.pos)) - o;
        // Rounded once per scale, as in placePartMask(). A 101 pixel mask at view scale 0.5 and
        // overlay scale 1.5 goes to 51 and then 77, where a single rounding would give 76.
        const int width = qRound(qRound(float(m.mask.width()) * viewScale) * overlayScale);
        const int height = qRound(qRound(float(m.mask.height()) * viewScale) * overlayScale);
        const QRectF r(c.x() - width / 2.0, c.y() - height / 2.0, width, height);
        if (width <= 0 || height <= 0 || !r.intersects(imageRect))
            continue;
        const QImage mask =
            m.mask.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The crop takes the scaled mask's size, so no pixel is left outside the mask.
        const QPoint topLeft(qRound(r.x()), qRound(r.y()));
        // The rectangle may reach past the image; copy() pads that part and the painter clips it
        // again when drawing. The crop is taken inside the loop, so overlapping regions build on
        // each other.
        QImage crop = renderImg.copy(QRect(topLeft, mask.size()))
                          .convertToFormat(QImage::Format_RGB888);
        correctImage(crop, ranges);
        QPainter painter(&renderImg);
        painter.drawImage(topLeft, withAlphaChannel(crop, mask));
    }
}

void CpuRendererThread::renderSky(QImage &renderImg)
{
    const AutoImprovePreset &ai = preset->autoImprove;
    if ((ai.skySaturation == 0 && ai.skyLightness == 0) || renderImg.isNull() ||
        renderImg.format() != QImage::Format_RGB888) {
        // Dropped so that run() hands the workers a null mask instead of the sky of an earlier
        // render.
        skyMask = QImage();
        return;
    }
    const float sizeSum = float(outputWidth + outputHeight);
    const float colorBlur = float(Tuning::autoSkyColorBlur.load());
    const float maskBlur = float(Tuning::autoSkyMaskBlur.load());

    // The sky is told by the hue of a softened copy, so texture and noise do not break it up.
    blurImage(renderImg, skyMask, colorBlur / 768.0f * viewScale * sizeSum * 0.5f);
    const int width = skyMask.width();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < skyMask.height(); ++y) {
        uchar *row;
#pragma omp critical
        row = skyMask.scanLine(y);
        for (int x = 0; x < width; ++x) {
            uchar *p = row + 3 * x;
            int h, s, l;
            rgbToHsl(p, h, s, l);
            // The hue weight goes into the three channels alike, which turns the softened copy
            // into its own mask while keeping it an RGB image that can be blurred again.
            p[0] = p[1] = p[2] = uchar(skyWeight(h));
        }
    }
    // The second blur feathers the mask. Its radius is a share of the mean side in view pixels: a
    // tuning of 8 with a size sum of 7680 at scale 0.5 gives 8 / 768 * 1920 = 20.
    blurImage(skyMask, skyMask, maskBlur / 768.0f * viewScale * sizeSum * 0.5f);

    HslPreset hsl[HslPreset::Count];
    for (int i = 0; i < HslPreset::Count; ++i) {
        hsl[i] = preset->hsl[i];
        // The user's shifts are cleared but the range geometry stays, so the sky settings in entry
        // 5 are the sole change these ranges carry.
        hsl[i].hue = hsl[i].saturation = hsl[i].lightness = 0;
    }
    hsl[5].saturation = ai.skySaturation;
    hsl[5].lightness = ai.skyLightness;
    HueRanges ranges;
    ranges.prepare(hsl, preset->bw, preset->state);

    // Limits the loop to the area both images share, should the blurred mask differ in size.
    const int imageWidth = std::min(renderImg.width(), width);
    renderImg.bits();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < std::min(renderImg.height(), skyMask.height()); ++y) {
        uchar *row;
        const uchar *mask;
#pragma omp critical
        {
            row = renderImg.scanLine(y);
            mask = skyMask.constScanLine(y);
        }
        for (int x = 0; x < imageWidth; ++x) {
            uchar *p = row + 3 * x;
            // Corrected on a copy because the original is still needed for the mix: mask 0 leaves
            // the pixel alone, 255 takes the corrected one, and 51 takes a fifth of the change.
            uchar corrected[3] = {p[0], p[1], p[2]};
            ranges.correctPixel(corrected);
            const float m = float(mask[3 * x]) / 255.0f;
            for (int c = 0; c < 3; ++c)
                p[c] = uchar(int((1.0f - m) * float(p[c]) + m * float(corrected[c])));
        }
    }
}

void CpuRendererThread::renderHdr()
{
    const int v = preset->autoImprove.hdrValue;
    if (v == 0 || destination->isNull() || destination->format() != QImage::Format_RGB888)
        return;
    const float a = float(Tuning::autoHdrBlur.load());
    const float radius = blurRadius(a, viewScale, outputWidth + outputHeight);
    QImage blurred;
    // The blur supplies the brightness of the surroundings. Judging by it rather than by the pixel
    // itself moves neighbouring pixels together and keeps local contrast.
    blurImage(*destination, blurred, radius);

    const QVector<float> &up = preset->exposure.up;
    const QVector<float> &down = preset->exposure.down;
    // Both curves are required; without them the loop still lowers the saturation but leaves
    // lightness alone.
    const bool curves = !up.isEmpty() && !down.isEmpty();
    // The overall saturation drops with the strength: 50 gives a factor of 0.8, 100 gives 0.6.
    const float saturationK = (100.0f - float(v) * 0.4f) / 100.0f;
    QImage &dst = *destination;
    const int width = std::min(dst.width(), blurred.width());
    dst.bits();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < std::min(dst.height(), blurred.height()); ++y) {
        uchar *row;
        const uchar *b;
#pragma omp critical
        {
            row = dst.scanLine(y);
            b = blurred.constScanLine(y);
        }
        for (int x = 0; x < width; ++x) {
            uchar *p = row + 3 * x;
            const uchar *q = b + 3 * x;
            int h, s, l;
            rgbToHsl(p, h, s, l);
            if (curves) {
                // Dark neighbourhoods are lifted, bright ones lowered.
                const float m =
                    float(127 - (q[0] + q[1] + q[2]) / 3) / 127.0f * 50.0f * float(v) / 100.0f;
                const QVector<float> &curve = m > 0.0f ? up : down;
                // With strength 100 and surroundings averaging 27, m is 100 / 127 * 50 = 39.4; a
                // curve value of 0.1 then lifts l by 10. The clamp keeps the index inside a curve
                // of fewer than 256 entries.
                const int de =
                    truncInt(m / 100.0f * curve[clampInt(l, 0, curve.size() - 1)] * 255.0f);
                const float lf = float(l) / 255.0f;
                const float sf = float(s);
                if (de < 0) {
                    // Darkening moves to the stronger desaturation quickly, reaching it at de =
                    // -51, whereas the lift below moves by de / 255. Both use the lightness from
                    // before the change, so l is updated after them.
                    const float t2 = std::min(std::max(float(-5 * de) / 255.0f, 0.0f), 1.0f);
                    s = truncInt((1.0f - t2) * (1.0f - powf(lf, 7.0f)) * sf +
                                 t2 * (1.0f - powf(lf, 2.5f)) * sf);
                } else if (de > 0) {
                    const float t3 = std::min(std::max(float(de) / 255.0f, 0.0f), 1.0f);
                    s = truncInt((1.0f - t3) * sf + t3 * (1.0f - powf(lf, 0.5f)) * sf);
                }
                l += de;
            }
            s = truncInt(saturationK * float(s));
            h %= 360;
            if (h < 0)
                h += 360;
            hslToRgb(h, clampInt(s, 0, 255), clampInt(l, 0, 255), p);
        }
    }
}
