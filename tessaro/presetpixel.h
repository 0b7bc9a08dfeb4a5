#pragma once
// The per-pixel stages that take their parameters straight from the edit-state records.
//
// Convenient for callers that treat a few pixels or run their own loop; they derive the per-render
// values on every call. Loops over whole images derive them once (vignetteParams, grainParams,
// whiteBalanceAdaptation) and call the routines of vignettegrain.h and colorroutines.h.

#include "colorroutines.h"
#include "pixelmath.h"
#include "vignettegrain.h"

#include <QtGlobal>

#include <algorithm>

class ExposurePreset;
class GrainPreset;
class TempPreset;
class VignettingPreset;

// The vignette values of a record: its user values, tuning values and frame aspect.
VignetteParams vignetteParams(const VignettingPreset &preset);
// Vignette of one RGB pixel at frame coordinates (x, y), in place; nothing when the amount is 0.
void vignettePixel(const VignettingPreset &preset, uchar *pixel, float x, float y);

// The grain values prepared by GrainPreset::prepare, with the vignette frame's aspect.
GrainParams grainParams(const GrainPreset &grain, const VignettingPreset &frame);
// Film grain of one RGB pixel at frame coordinates (fx, fy), in place; nothing when the grain
// value is 0.
void grainPixel(const GrainPreset &grain, const VignettingPreset &frame, uchar *pixel, float fx,
                float fy);

// The white-balance matrix of the record's reference colour.
WhiteBalanceAdaptation whiteBalanceAdaptation(const TempPreset &temp);
// Temperature white balance of one pixel: nothing when the value is 0, the pixel is black or the
// reference colour has no chromaticity.
void adaptWhiteBalancePixel(const TempPreset &temp, uchar *pixel);

// The unsharp-mask change of a byte for every difference to its blurred counterpart:
// delta[diff + 255] for diff = -255..255. amount in percent, threshold in byte units, smoothK the
// width of the soft threshold; with threshold 0 the whole scaled difference passes.
void unsharpDeltaTable(float amount, int threshold, float smoothK, float *delta);

// The exposure step of the HSL stage on one pixel's saturation and lightness: `de` is the
// exposure table's lightness shift at L, and pow7, pow25, pow05 are 1 - l^7, 1 - l^2.5 and
// 1 - l^0.5 of l = L / 255.
inline void exposureShiftHsl(int de, float pow7, float pow25, float pow05, int &S, int &L)
{
    const float sf = float(S);
    if (de < 0) {
        float g1 = pow7 * sf;
        if (de >= -9) {
            const float t = float(-de) / 10.0f;
            g1 = (1.0f - t) * sf + t * g1;
        }
        const float g2 = pow25 * sf;
        const float t2 = std::min(std::max(float(-5 * de) / 255.0f, 0.0f), 1.0f);
        S = PixelMath::truncInt((1.0f - t2) * g1 + t2 * g2);
    } else {
        const float g3 = pow05 * sf;
        const float t3 = std::min(std::max(float(de) / 255.0f, 0.0f), 1.0f);
        S = PixelMath::truncInt((1.0f - t3) * sf + t3 * g3);
    }
    L = L + de;
}
// The same with the shift read from the record's table (`updateLut` done) and the powers
// computed here; nothing when the shift at L is 0.
void exposurePixelHsl(const ExposurePreset &exposure, int &S, int &L);
