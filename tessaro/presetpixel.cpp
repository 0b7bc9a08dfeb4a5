/*
 * Unpacks edit-state records into the plain parameters of the pixel routines and forwards single
 * pixels to them. The vignette and grain wrappers return early on a zero user value, before any
 * parameters are derived. The sharpening table and the exposure step do their arithmetic here.
 */
#include "presetpixel.h"

#include "presets/finishingpresets.h"
#include "presets/tonepresets.h"

#include <cmath>

VignetteParams vignetteParams(const VignettingPreset &preset)
{
    return vignetteParams(preset.amount, preset.midpoint, preset.roundness, preset.feather,
                          preset.highlights, preset.h, preset.s, preset.threshold,
                          preset.imageAspect);
}

void vignettePixel(const VignettingPreset &preset, uchar *pixel, float x, float y)
{
    if (preset.amount == 0)
        return;
    vignettePixel(vignetteParams(preset), pixel, x, y);
}

GrainParams grainParams(const GrainPreset &grain, const VignettingPreset &frame)
{
    GrainParams g;
    g.amount = grain.renderValue;
    g.dark = grain.renderDark;
    g.gray = grain.renderGray;
    g.light = grain.renderLight;
    g.scale = grain.renderSize;
    g.seed = grain.seed;
    g.aspect = frame.imageAspect;
    return g;
}

void grainPixel(const GrainPreset &grain, const VignettingPreset &frame, uchar *pixel, float fx,
                float fy)
{
    // Tests the user's value, while the parameters come from the prepared render members, which
    // must be up to date by now.
    if (grain.value == 0)
        return;
    grainPixel(grainParams(grain, frame), pixel, fx, fy);
}

WhiteBalanceAdaptation whiteBalanceAdaptation(const TempPreset &temp)
{
    const uchar reference[3] = {temp.r, temp.g, temp.b};
    return whiteBalanceAdaptation(reference);
}

void adaptWhiteBalancePixel(const TempPreset &temp, uchar *pixel)
{
    const uchar reference[3] = {temp.r, temp.g, temp.b};
    adaptWhiteBalancePixel(temp.value, reference, pixel);
}

void unsharpDeltaTable(float amount, int threshold, float smoothK, float *delta)
{
    // The sharpening step depends only on the difference to the blurred copy.
    const float a = amount * 0.01f;
    const float T = float(threshold);
    const float twoA = 2.0f * a;
    // The soft threshold rises from thr to thr + smoothK. With amount 100, threshold 50 and
    // smoothK 5 it runs from about 5.8 to 10.8: diff 2 (d = 4) gives 0, diff 6 (d = 12) passes
    // whole. smoothK is a divisor and must be above 0.
    const float thr = T * (T + smoothK) / 255.0f - smoothK;
    for (int diff = -255; diff <= 255; ++diff) {
        const float d = twoA * float(diff);
        const float t = std::min(std::max((std::fabs(d) - thr) / smoothK, 0.0f), 1.0f);
        delta[diff + 255] = t * d;
    }
}

void exposurePixelHsl(const ExposurePreset &exposure, int &S, int &L)
{
    // Only the table index is clamped; L itself is used and shifted as it came. For S = 100, L =
    // 128 and a shift of 51, S drops to about 85.8 before truncInt and L becomes 179.
    const int de = exposure.lut[L < 0 ? 0 : (L > 255 ? 255 : L)];
    if (de == 0)
        return;
    const float l = float(L) / 255.0f;
    exposureShiftHsl(de, 1.0f - powf(l, 7.0f), 1.0f - powf(l, 2.5f), 1.0f - powf(l, 0.5f), S, L);
}
