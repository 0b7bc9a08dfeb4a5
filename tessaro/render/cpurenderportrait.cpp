// The portrait retouch stage of a CPU render: every retouch of a face is a layer computed on a
// crop of the working image under one of the face's feathered part masks and blended back
// through that mask.

#include "render/cpurendererthread.h"

#include "render/blur.h"
#include "render/colorroutines.h"
#include "render/pixelmath.h"
#include "render/pixelsteps.h"
#include "render/presetpixel.h"
#include "presets/preset.h"
#include "app/tuning.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using PixelMath::clampByte;
using PixelMath::clampInt;
using PixelMath::truncByte;
using PixelMath::truncInt;

namespace {

// Corrects one turn at most, so the input has to lie between -360 and 720. 370 becomes 10 and -20
// becomes 340, while 360 itself passes unchanged.
inline int wrapHue(int h)
{
    if (h > 360)
        h -= 360;
    if (h < 0)
        h += 360;
    return h;
}

// Runs f(pixel) on every pixel of an RGB888 image, rows shared among the OpenMP team. The image is
// detached once here, so the workers never call scanLine.
template <class F>
void forEachPixel(QImage &rgb, F f)
{
    // f is one object shared by the whole team, so it must not modify state of its own or write
    // outside the pixel it is given. The step of three bytes requires RGB888.
    uchar *bits = rgb.bits();
    const qsizetype bpl = rgb.bytesPerLine();
    const int width = rgb.width();
    const int height = rgb.height();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        uchar *row = bits + bpl * y;
        for (int x = 0; x < width; ++x)
            f(row + 3 * x);
    }
}

// The highlight lift of the glare steps: only lightness 176 and above moves, fully from 220.
inline void liftHighlights(uchar *px, int v)
{
    int H, S, L;
    rgbToHsl(px, H, S, L);
    // Returning here also spares darker pixels the rounding of a trip through HSL and back.
    if (L < 176)
        return;
    // With v = 100 the full lift is 35: lightness 200 gains 35 * 25 / 45 = 19, and 220 gains all
    // 35. The ramp avoids a visible edge at 176.
    L = L + truncInt(float(v) * 0.35f * std::min(1.0f, float(L - 175) / 45.0f));
    hslToRgb(H, clampInt(S, 0, 255), clampInt(L, 0, 255), px);
}

// Hue shift, saturation curve and lightness offset of the lip colour and teeth steps.
inline void shiftLipColour(uchar *px, int hue, int saturation, int lightness)
{
    int H, S, L;
    rgbToHsl(px, H, S, L);
    H = wrapHue(H + hue);
    // Integer division, so saturation settings from -3 to 3 do nothing; the lightness step of 3
    // below behaves likewise for -2 to 2.
    const int s = saturation / 4;
    if (s > 0)
        S = truncInt(float(S) * (float(S) / 255.0f * float(s) / 40.0f + 1.0f));
    else
        S = truncInt(float(S) * float(s + 100) / 100.0f);
    L = L + lightness / 3;
    hslToRgb(H, clampInt(S, 0, 255), clampInt(L, 0, 255), px);
}

// Overlay-like mix of a detail value h (127 = none) into a base byte.
inline int mixDetail(int base, int h)
{
    // With a base of 100, a detail value of 150 gives 146 and one of 100 gives 45. Doubling h here
    // undoes the halving in highPass().
    return clampInt(h < 128 ? base + 2 * h - 255 : base + 2 * h - 254, 0, 255);
}

inline int highPass(int c, int blurred)
{
    // Halving lets differences from -255 to 255 fit around 127 in one byte: 120 against a blur of
    // 100 gives 137, and mixDetail() then adds 2 * 137 - 254 = 20 to its base.
    return clampInt(truncInt(float(c - blurred) * 0.5f + 127.0f), 0, 255);
}

inline float linearToSrgb(float c)
{
    // Negative values, which arise for colours outside the sRGB gamut, take the linear branch, so
    // powf() is not given a negative base.
    return c > 0.0031308f ? 1.055f * powf(c, 1.0f / 2.4f) - 0.055f : 12.92f * c;
}

inline float labFInverse(float t)
{
    // The branch is chosen on the cube because that is the recovered value. For L* = 0 the
    // argument is 16 / 116 and the linear branch gives 0.
    const float t3 = t * t * t;
    return t3 > 0.008856f ? t3 : (t - 16.0f / 116.0f) / 7.787f;
}

// Keeps a pixel's Lab a* and b* at or below the skin's limits, its L* as it is.
void limitSkinChroma(uchar *px, float aLimit, float bLimit)
{
    float x, y, z, L, a, b;
    rgbToXyz(px, x, y, z);
    xyzToLab(x, y, z, L, a, b);
    // Caps the red and yellow directions only: with a limit of 20, an a* of 35 becomes 20 and one
    // of -10 stays.
    a = std::min(a, aLimit);
    b = std::min(b, bLimit);
    // From here the pixel is rebuilt from Lab through XYZ with the D65 white point to sRGB. L*
    // enters unchanged, so the cap shifts colour and not lightness.
    const float fy = (L + 16.0f) / 116.0f;
    const float fx = a / 500.0f + fy;
    const float fz = fy - b / 200.0f;
    x = 95.047f * labFInverse(fx) / 100.0f;
    y = 100.0f * labFInverse(fy) / 100.0f;
    z = 108.883f * labFInverse(fz) / 100.0f;
    const float r = linearToSrgb(3.2406f * x - 1.5372f * y - 0.4986f * z);
    const float g = linearToSrgb(-0.9689f * x + 1.8758f * y + 0.0415f * z);
    const float bl = linearToSrgb(0.0557f * x - 0.204f * y + 1.057f * z);
    px[0] = truncByte(r * 255.0f);
    px[1] = truncByte(g * 255.0f);
    px[2] = truncByte(bl * 255.0f);
}

QImage cropOf(const QImage &image, const QRect &rect)
{
    return image.copy(rect).convertToFormat(QImage::Format_RGB888);
}

QImage blurred(const QImage &crop, float radius)
{
    QImage out;
    blurImage(crop, out, radius);
    // Callers step three bytes per pixel through the result, so whatever format the blur delivers
    // is brought back to RGB888.
    if (out.format() != QImage::Format_RGB888)
        out = out.convertToFormat(QImage::Format_RGB888);
    return out;
}

// Draws an RGB888 layer onto the RGB888 working image with `alpha` (Grayscale8, the layer's size)
// as its alpha channel. Source-over is blended here so that bytes the layer did not change come
// back exactly as they were; other modes go through QPainter.
void composite(QImage &target, const QImage &layer, const QImage &alpha, const QPoint &at,
               qreal opacity, int mode = QPainter::CompositionMode_SourceOver)
{
    // Callers pass setting / constant directly; a negative setting clamps to 0 and draws nothing.
    opacity = qBound(0.0, opacity, 1.0);
    // Layer and mask are indexed with the same coordinates, so a size mismatch draws nothing
    // instead of reading past a row.
    if (opacity == 0.0 || layer.isNull() || alpha.size() != layer.size())
        return;
    // The blend modes come from tuning values; anything that is no blend mode draws normally.
    if (mode < QPainter::CompositionMode_SourceOver || mode > QPainter::CompositionMode_Exclusion)
        mode = QPainter::CompositionMode_SourceOver;
    if (mode != QPainter::CompositionMode_SourceOver) {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode(mode));
        painter.setOpacity(opacity);
        painter.drawImage(at, CpuRendererThread::withAlphaChannel(layer, alpha));
        return;
    }
    // Clipping to the target here is what lets callers pass part rectangles that hang over the
    // image edge.
    const QRect area = QRect(at, layer.size()).intersected(target.rect());
    if (area.isEmpty())
        return;
    uchar *bits = target.bits();
    const qsizetype bpl = target.bytesPerLine();
    // Folds opacity and the 0 to 255 mask scale into one factor: mask 128 at opacity 0.5 gives a
    // weight of 0.251.
    const float k = float(opacity) / 255.0f;
#pragma omp parallel for schedule(static)
    for (int y = area.top(); y <= area.bottom(); ++y) {
        uchar *d = bits + bpl * y;
        const uchar *s = layer.constScanLine(y - at.y());
        const uchar *m = alpha.constScanLine(y - at.y());
        for (int x = area.left(); x <= area.right(); ++x) {
            const int lx = x - at.x();
            const float a = float(m[lx]) * k;
            if (a == 0.0f)
                continue;
            for (int c = 0; c < 3; ++c) {
                const int dv = d[3 * x + c];
                // Adds the rounded share of the difference, so equal bytes add zero. With a weight
                // of 0.251, a layer byte of 200 over 100 adds 25.
                d[3 * x + c] = clampByte(dv + int(lroundf(float(s[3 * lx + c] - dv) * a)));
            }
        }
    }
}

QImage filledLayer(const QSize &size, const QColor &colour)
{
    QImage layer(size, QImage::Format_RGB888);
    layer.fill(colour);
    return layer;
}

} // namespace

// Scales a part mask to the render and finds its place. Returns false for a missing mask, a size
// that rounds to nothing or a position outside the image, and the caller then skips its step. Both
// sides use the same scale factors, so the transforms are taken to scale evenly.
bool CpuRendererThread::placePartMask(QImage &renderImg, const FaceMask &part, bool show,
                                      bool blackFill, PlacedMask &placed) const
{
    // Reset first because the caller reuses one PlacedMask for many parts; a failed call must not
    // leave the previous part's mask in it.
    placed = PlacedMask();
    if (part.mask.isNull())
        return false;
    const QPointF o = clampedOrigin(transform);
    const QPointF p = overlayTransform.map(transform.map(part.pos)) - o;
    const qreal m11 = overlayTransform.m11();
    const int w = qRound(qRound(part.mask.width() * qreal(viewScale)) * m11);
    const int h = qRound(qRound(part.mask.height() * qreal(viewScale)) * m11);
    if (w <= 0 || h <= 0)
        return false;
    if (!QRectF(p, QSizeF(w, h)).intersects(QRectF(renderImg.rect())))
        return false;
    placed.mask = part.mask.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (placed.mask.isNull())
        return false;
    if (placed.mask.format() != QImage::Format_Grayscale8)
        placed.mask = placed.mask.convertToFormat(QImage::Format_Grayscale8);
    placed.pos = p;
    // The rectangle takes exactly the mask's size, so a crop made from it passes the size check in
    // composite().
    placed.rect = QRect(qRound(p.x()), qRound(p.y()), w, h);
    // Painted into the working image itself, so the retouch that follows takes its crop with this
    // marking in it.
    if (show)
        composite(renderImg, filledLayer(placed.mask.size(), blackFill ? Qt::black : Qt::white),
                  placed.mask, placed.rect.topLeft(), 0.75);
    return true;
}

void CpuRendererThread::fillPartContrastTable(int contrast, int pivot)
{
    // Contrast 100 gives a slope of 1.5. Around a pivot of 24, level 44 becomes 54, 24 stays, and
    // 4 would become -6 and is held at 0.
    const float k = float(contrast) / 200.0f + 1.0f;
    // The table is one member shared by the eye, brow and lip steps, so it has to be refilled
    // before each use with other settings.
    for (int i = 0; i < 256; ++i)
        partContrastTable[i] =
            clampByte(truncInt(float(pivot) + k * float(i - pivot)));
}

void CpuRendererThread::sharpenAndContrastPart(QImage &renderImg, const FaceMask &part,
                                               int sharpness, int contrast, int pivot, bool show)
{
    if (sharpness == 0 && contrast == 0)
        return;
    PlacedMask placed;
    if (!placePartMask(renderImg, part, show, false, placed))
        return;
    if (sharpness != 0) {
        // The mask is placed once, but sharpening and contrast each take their own crop, so the
        // contrast works on pixels already sharpened.
        QImage crop = cropOf(renderImg, placed.rect);
        const QImage soft = blurred(crop, float(placed.mask.width()) * 0.01f);
        float delta[511];
        PixelSteps::buildUnsharpDeltas(delta, float(sharpness), 0, smoothK);
        // Points at the middle of the 511 entries, so a signed difference from -255 to 255 can be
        // used directly as the index.
        const float *d = delta + 255;
        uchar *bits = crop.bits();
        const qsizetype bpl = crop.bytesPerLine();
        const int n = crop.width() * 3;
#pragma omp parallel for schedule(static)
        for (int y = 0; y < crop.height(); ++y) {
            uchar *px = bits + bpl * y;
            const uchar *b = soft.constScanLine(y);
            // The difference to the blurred copy picks the amount to add, which strengthens edges
            // and fine lines. soft is a separate image, so overwriting the crop does not disturb
            // it.
            for (int i = 0; i < n; ++i)
                px[i] = truncByte(float(px[i]) + d[px[i] - b[i]]);
        }
        composite(renderImg, crop, placed.mask, placed.rect.topLeft(), 1.0);
    }
    if (contrast != 0) {
        QImage crop = cropOf(renderImg, placed.rect);
        fillPartContrastTable(contrast, pivot);
        const uchar *table = partContrastTable;
        forEachPixel(crop, [table](uchar *px) {
            px[0] = table[px[0]];
            px[1] = table[px[1]];
            px[2] = table[px[2]];
        });
        // The setting acts twice, through the slope of the table and through this opacity: 100
        // means a slope of 1.5 laid on at 0.25.
        composite(renderImg, crop, placed.mask, placed.rect.topLeft(), contrast / 400.0);
    }
}

// Recolours the skin under an eye with the given colour, keeping its fine texture. Hue and
// saturation come from the colour plus texture, while lightness is raised where the skin is darker
// than the target.
void CpuRendererThread::renderEyeShadow(QImage &renderImg, const FaceMask &part, rgb8 colour,
                                        int amount, bool show)
{
    PlacedMask placed;
    if (!placePartMask(renderImg, part, show, false, placed))
        return;
    QImage crop = cropOf(renderImg, placed.rect);
    // The radius follows the mask's width, so it fits faces of different size and zoom: width 100
    // with a tuning value of 25 gives 5.
    const QImage soft =
        blurred(crop, float(placed.mask.width()) * 2.0f * float(Tuning::skinBlurRadius.load()) /
                          1000.0f);
    const int tone[3] = {colour.r, colour.g, colour.b};
    uchar *bits = crop.bits();
    const qsizetype bpl = crop.bytesPerLine();
    const int width = crop.width();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < crop.height(); ++y) {
        uchar *row = bits + bpl * y;
        const uchar *b = soft.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            uchar *px = row + 3 * x;
            uchar v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = uchar(mixDetail(tone[c], highPass(px[c], b[3 * x + c])));
            int H1, S1, L1, H2, S2, L2;
            rgbToHsl(px, H1, S1, L1);
            rgbToHsl(v, H2, S2, L2);
            // The target lightness. Pixels below it are raised to it, those 40 or more above keep
            // their own, and the range between is blended so no step shows: with a target of 112,
            // a pixel at 132 gets 122.
            const int D = truncInt(float(L2) * 1.12f);
            int L;
            if (L1 >= D + 40) {
                L = L1;
            } else if (L1 < D) {
                L = D;
            } else {
                const float f = float(L1 - D) / 40.0f;
                L = truncInt(float(D) * (1.0f - f) + float(L1) * f);
            }
            hslToRgb(H2, clampInt(truncInt(float(S2) * 1.25f), 0, 255), clampInt(L, 0, 255), px);
        }
    }
    composite(renderImg, crop, placed.mask, placed.rect.topLeft(), amount / 100.0);
}

void CpuRendererThread::drawFacePolygon(QImage &renderImg, const Face &face) const
{
    const QPointF o = clampedOrigin(transform);
    QPainter painter(&renderImg);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::green, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (const QPolygonF *part : {&face.jaw, &face.brow1, &face.brow2, &face.noseBridge,
                                  &face.noseBase, &face.eye1, &face.eye2, &face.outerLips,
                                  &face.innerLips}) {
        QPolygonF line = *part;
        // Landmarks are fractions of the image size, hence the multiplication; the mask positions
        // used by placePartMask() go through the transforms without it.
        for (QPointF &pt : line)
            pt = overlayTransform.map(
                     transform.map(QPointF(pt.x() * outputWidth, pt.y() * outputHeight))) -
                 o;
        painter.drawPolyline(line);
    }
}

// Retouches the faces one after another. Each step cuts a fresh crop from the working image,
// changes it and blends it back through the part's mask, so later steps build on earlier ones and
// their order affects the result.
void CpuRendererThread::renderPortraitRetouch(QImage &renderImg)
{
    if (renderImg.isNull() || preset->glamourPresets.isEmpty())
        return;

    // Read once before the loop, so a tuning change during the render cannot treat two faces
    // differently.
    const int toneMode = Tuning::skinToneBlendMode.load();
    const int smoothMode = Tuning::skinBlurBlendMode.load();
    const int hueRange = Tuning::wrinklesMaskRange.load();
    const float wrinkleBlur = float(Tuning::wrinklesBlurRadius.load());
    const float wrinkleStrength = Tuning::wrinklesStrength.load();
    const float smallBlur = float(Tuning::highPassRadius.load());
    const float largeBlur = float(Tuning::skinBlurRadius.load());
    const bool showFrame = Tuning::showFrame.load();

    for (const GlamourPreset &g : qAsConst(preset->glamourPresets)) {
        const Face &face = g.face;
        // A record without its 68 landmarks (reset, or a default one from an effect) is no face.
        if (face.landmarks.size() < Face::LandmarkCount)
            continue;
        if (face.masks[Face::skinMask].mask.isNull())
            continue;
        // The layers and composite() address three bytes per pixel. Converting inside the loop
        // leaves the image alone when no record holds a usable face.
        if (renderImg.format() != QImage::Format_RGB888)
            renderImg = renderImg.convertToFormat(QImage::Format_RGB888);
        const auto &masks = face.masks;
        PlacedMask placed;

        // Skin glare: paints the skin colour over the shine, or lifts the highlights.
        if (g.skinGlare != 0
            && placePartMask(renderImg, masks[Face::glareMask], Tuning::showGlareMask, true,
                             placed)) {
            const int v = g.skinGlare;
            if (v < 0) {
                const rgb8 skin = face.skinColor;
                // A glare of -100 covers the shine with 100 / 133, about 0.75, of the skin colour,
                // so some of the original stays visible.
                composite(renderImg,
                          filledLayer(placed.mask.size(), QColor(skin.r, skin.g, skin.b)),
                          placed.mask, placed.rect.topLeft(), -v / 133.0);
            } else {
                QImage crop = cropOf(renderImg, placed.rect);
                forEachPixel(crop, [v](uchar *px) { liftHighlights(px, v); });
                composite(renderImg, crop, placed.mask, placed.rect.topLeft(), 1.0);
            }
        }

        if (g.skinRedness != 0
            && placePartMask(renderImg, masks[Face::rednessMask], Tuning::showRednessMask, false,
                             placed)) {
            QImage crop = cropOf(renderImg, placed.rect);
            forEachPixel(crop, [](uchar *px) {
                int H, S, L;
                rgbToHsl(px, H, S, L);
                // Turning the hue by 20 moves reds towards orange, for example 350 to 10 and 10 to
                // 30. The setting controls how much of this layer is mixed in, not the angle.
                hslToRgb(wrapHue(H + 20), S, L, px);
            });
            composite(renderImg, crop, placed.mask, placed.rect.topLeft(), g.skinRedness / 100.0);
        }

        // The mask the smoothing works under: the last one placed by the tone or wrinkle steps.
        PlacedMask skinArea;
        // Stays false when neither step places a mask, and the smoothing is then skipped.
        bool haveSkinArea = false;
        if (g.skinTone != 0 || g.skinSmooth != 0 || g.skinLighting != 0) {
            PlacedMask shade;
            const bool haveShade =
                placePartMask(renderImg, masks[Face::shadeMask], false, false, shade);
            haveSkinArea = placePartMask(renderImg, masks[Face::skinMask], Tuning::showFaceMask,
                                         false, skinArea);
            if ((g.skinTone != 0 || g.skinLighting != 0) && haveSkinArea) {
                QImage crop = cropOf(renderImg, skinArea.rect);
                const rgb8 black = face.colorBalance.dark;
                const rgb8 range = face.colorBalance.range;
                // A zero range has no levels to stretch to (and would divide by zero).
                if (range.r != 0 && range.g != 0 && range.b != 0) {
                    const int lo[3] = {black.r, black.g, black.b};
                    const int span[3] = {range.r, range.g, range.b};
                    forEachPixel(crop, [&lo, &span](uchar *px) {
                        // Stretches the face's own levels to the full range: with a dark level of
                        // 20 and a range of 200, a value of 120 becomes 100 * 255 / 200 = 127.
                        for (int c = 0; c < 3; ++c)
                            px[c] = clampByte((int(px[c]) - lo[c]) * 255 / span[c]);
                    });
                }
                rgb8 toneColour = face.skinColor;
                if (!g.skinToneAuto) {
                    const uchar rgb[3] = {g.skinToneColor.r, g.skinToneColor.g, g.skinToneColor.b};
                    int H, S, L;
                    rgbToHsl(rgb, H, S, L);
                    uchar out[3];
                    // A hand-picked colour is made more saturated, since the fill below lays it on
                    // at half strength: a saturation of 80 becomes 180, and 255 is the ceiling.
                    hslToRgb(H, std::min(S + 100, 255), clampInt(L, 0, 255), out);
                    toneColour = rgb8{out[0], out[1], out[2]};
                }
                {
                    // The inner scope ends the painter before composite() reads the crop.
                    QPainter painter(&crop);
                    painter.setOpacity(0.5);
                    painter.fillRect(crop.rect(), QColor(toneColour.r, toneColour.g, toneColour.b));
                }
                // At 100 a third of the layer is applied. When only the lighting is set, the
                // opacity is 0 and composite() returns without drawing.
                composite(renderImg, crop, skinArea.mask, skinArea.rect.topLeft(),
                          g.skinTone / 300.0, toneMode);

                if (g.skinLighting != 0) {
                    ExposurePreset exposure;
                    exposure.value = g.skinLighting / 3;
                    exposure.updateLut();
                    PixelSteps::ExposureFalloff falloff;
                    falloff.build();
                    // Cropped again, so the exposure acts on the skin with its new tone. Pixels
                    // whose lightness does not move are not rewritten, which spares them HSL
                    // rounding.
                    QImage lit = cropOf(renderImg, skinArea.rect);
                    forEachPixel(lit, [&exposure, &falloff](uchar *px) {
                        int H, S, L;
                        rgbToHsl(px, H, S, L);
                        const int before = L;
                        falloff.apply(S, L, exposure.lut);
                        if (L != before)
                            hslToRgb(H, clampInt(S, 0, 255), clampInt(L, 0, 255), px);
                    });
                    composite(renderImg, lit, skinArea.mask, skinArea.rect.topLeft(), 1.0);
                }

                if (haveShade) {
                    const QImage shading = shade.mask.convertToFormat(QImage::Format_RGB888);
                    // Here the grey shade mask is the picture and the skin mask its alpha.
                    // composite() demands equal sizes, so the skin mask is stretched to the
                    // shade's size if they differ.
                    const QImage alpha =
                        skinArea.mask.size() == shading.size()
                            ? skinArea.mask
                            : skinArea.mask.scaled(shading.size(), Qt::IgnoreAspectRatio,
                                                   Qt::FastTransformation);
                    composite(renderImg, shading, alpha, shade.rect.topLeft(), g.skinTone / 100.0,
                              QPainter::CompositionMode_SoftLight);
                }
            }
        }

        if (g.wrinkles != 0
            && placePartMask(renderImg, masks[Face::skinCoreMask], false, false, placed)) {
            // The smoothing further down now works under this core mask instead of the whole skin
            // mask, even if the face has no wrinkle map.
            skinArea = placed;
            haveSkinArea = true;
            if (!face.wrinklesMask.isNull()) {
                QImage crop = cropOf(renderImg, placed.rect);
                const QImage soft =
                    blurred(crop, float(placed.mask.width()) * wrinkleBlur / 250.0f);
                QImage map = face.wrinklesMask.scaled(placed.mask.size(), Qt::IgnoreAspectRatio,
                                                      Qt::FastTransformation);
                if (map.format() != QImage::Format_Grayscale8)
                    map = map.convertToFormat(QImage::Format_Grayscale8);
                const uchar tone[3] = {g.skinToneColor.r, g.skinToneColor.g, g.skinToneColor.b};
                int hs, ss, ls;
                rgbToHsl(tone, hs, ss, ls);
                uchar *bits = crop.bits();
                const qsizetype bpl = crop.bytesPerLine();
                const int width = crop.width();
#pragma omp parallel for schedule(static)
                // The outermost row and column on each side are left as they are.
                for (int y = 1; y < crop.height() - 1; ++y) {
                    uchar *row = bits + bpl * y;
                    const uchar *b = soft.constScanLine(y);
                    const uchar *m = map.constScanLine(y);
                    for (int x = 1; x < width - 1; ++x) {
                        uchar *px = row + 3 * x;
                        int H, S, L;
                        rgbToHsl(px, H, S, L);
                        const float w =
                            hueRangeWeight(hs - hueRange, hs + hueRange, hueRange / 2, H);
                        // Three factors decide how far a pixel moves to the blurred skin:
                        // closeness of its hue to the chosen tone, the wrinkle map and the
                        // strength. With hue weight 1, map value 128 and strength 1.5 the share is
                        // 0.75; the cap holds it at 1.
                        const float a = std::min(1.0f, w * float(m[x]) / 255.0f * wrinkleStrength);
                        for (int c = 0; c < 3; ++c)
                            px[c] = truncByte((1.0f - a) * float(px[c]) + a * float(b[3 * x + c]));
                    }
                }
                composite(renderImg, crop, placed.mask, placed.rect.topLeft(), g.wrinkles / 100.0);
            }
        }

        if (g.skinSmooth != 0 && haveSkinArea) {
            QImage crop = cropOf(renderImg, skinArea.rect);
            const float w = float(skinArea.mask.width());
            // Two blurs split the skin into scales: the difference to the small one is the texture
            // to keep, the large one is the even base that replaces blotches and shadows.
            const QImage small = blurred(crop, w * smallBlur / 1000.0f);
            const QImage large = blurred(crop, w * largeBlur / 1000.0f);
            const float aLimit = float(face.skinALimit);
            const float bLimit = float(face.skinBLimit);
            uchar *bits = crop.bits();
            const qsizetype bpl = crop.bytesPerLine();
            const int width = crop.width();
#pragma omp parallel for schedule(static)
            for (int y = 0; y < crop.height(); ++y) {
                uchar *row = bits + bpl * y;
                const uchar *s = small.constScanLine(y);
                const uchar *l = large.constScanLine(y);
                for (int i = 0; i < width * 3; i += 3) {
                    uchar *px = row + i;
                    for (int c = 0; c < 3; ++c)
                        px[c] = uchar(mixDetail(l[i + c], highPass(px[c], s[i + c])));
                    // Runs after the mix, because adding the detail back per channel can push the
                    // colour beyond the face's limits.
                    limitSkinChroma(px, aLimit, bLimit);
                }
            }
            composite(renderImg, crop, skinArea.mask, skinArea.rect.topLeft(),
                      g.skinSmooth / 100.0, smoothMode);
        }

        // Eye contrast in the dark tones: the iris and lashes, fading out towards 150.
        if (g.eyesContrast != 0) {
            // One fill serves both eyes, as nothing in the loop below refills the table.
            fillPartContrastTable(g.eyesContrast, 24);
            const uchar *table = partContrastTable;
            for (int slot : {int(Face::eyeMask1), int(Face::eyeMask2)}) {
                if (!placePartMask(renderImg, masks[slot], false, false, placed))
                    continue;
                QImage crop = cropOf(renderImg, placed.rect);
                forEachPixel(crop, [table](uchar *px) {
                    const int avg = (px[0] + px[1] + px[2]) / 3;
                    // Up to an average of 100 the table applies in full, then the original returns
                    // step by step: at 125 the two are mixed half and half, and from 150 on
                    // nothing changes.
                    if (avg > 149)
                        return;
                    const float x = float(avg - 100) / 50.0f;
                    for (int c = 0; c < 3; ++c) {
                        const uchar before = px[c];
                        px[c] = table[before];
                        if (avg >= 101)
                            px[c] = truncByte((1.0f - x) * float(px[c]) + x * float(before));
                    }
                });
                composite(renderImg, crop, placed.mask, placed.rect.topLeft(),
                          g.eyesContrast / 250.0);
            }
        }

        // This second contrast pass covers the wider eye area and turns around the area's own
        // mean. It refills partContrastTable, so the pass above has to be finished first.
        sharpenAndContrastPart(renderImg, masks[Face::eyeAreaMask1], g.eyesSharpness,
                               g.eyesContrast, face.eyesMean, Tuning::showEyesMask);
        sharpenAndContrastPart(renderImg, masks[Face::eyeAreaMask2], g.eyesSharpness,
                               g.eyesContrast, face.eyesMean, Tuning::showEyesMask);
        sharpenAndContrastPart(renderImg, masks[Face::browMask1], g.browsSharpness,
                               g.browsContrast, face.browsMean, false);
        sharpenAndContrastPart(renderImg, masks[Face::browMask2], g.browsSharpness,
                               g.browsContrast, face.browsMean, false);
        sharpenAndContrastPart(renderImg, masks[Face::lipsMask], g.lipsSharpness, g.lipsContrast,
                               face.lipsMean, Tuning::showLipsMask);

        if ((g.lipsHue != 0 || g.lipsSaturation != 0 || g.lipsLightness != 0)
            && placePartMask(renderImg, masks[Face::lipsMask], false, false, placed)) {
            // Cropped after the sharpening, so the colour shift includes it; the glare step
            // further down in turn lifts the recoloured lips.
            QImage crop = cropOf(renderImg, placed.rect);
            const int hue = g.lipsHue, saturation = g.lipsSaturation, lightness = g.lipsLightness;
            forEachPixel(crop, [=](uchar *px) { shiftLipColour(px, hue, saturation, lightness); });
            composite(renderImg, crop, placed.mask, placed.rect.topLeft(), 1.0);
        }

        if (g.teethWhiteness != 0
            && placePartMask(renderImg, masks[Face::teethMask], false, false, placed)) {
            // A whiteness of 40 gives +60 and -60. shiftLipColour() then adds 20 to the lightness
            // and cuts the saturation to 85 percent, with the hue left alone.
            const int lighter = truncInt(1.5f * float(g.teethWhiteness));
            const int paler = truncInt(-1.5f * float(g.teethWhiteness));
            QImage crop = cropOf(renderImg, placed.rect);
            forEachPixel(crop, [=](uchar *px) { shiftLipColour(px, 0, paler, lighter); });
            composite(renderImg, crop, placed.mask, placed.rect.topLeft(), 1.0);
        }

        if (g.lipsGlare != 0
            && placePartMask(renderImg, masks[Face::lipsMask], false, false, placed)) {
            const int v = g.lipsGlare;
            QImage crop = cropOf(renderImg, placed.rect);
            forEachPixel(crop, [v](uchar *px) { liftHighlights(px, v); });
            composite(renderImg, crop, placed.mask, placed.rect.topLeft(), 1.0);
        }

        if (g.eyesShadow != 0) {
            renderEyeShadow(renderImg, masks[Face::underEyeMask1], face.cheekColor2, g.eyesShadow,
                            Tuning::showEyesShadowMask);
            renderEyeShadow(renderImg, masks[Face::underEyeMask2], face.cheekColor1, g.eyesShadow,
                            Tuning::showEyesShadowMask);
        }

        // Drawn last for this face, so its retouch steps do not alter the lines.
        if (showFrame)
            drawFacePolygon(renderImg, face);
    }
}
