/*
 * Bridges the preset records and the pixel routines: each function copies the fields it needs into
 * a parameter struct or a colour triple and hands it to an overload of the same name. Nothing is
 * cached between calls, and the zero tests return before any parameters are derived.
 */
#include "render/presetpixel.h"

#include "presets/finishingpresets.h"
#include "presets/tonepresets.h"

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
    // The test reads the user's value while grainParams copies the render fields, so those must
    // already match the record when a pixel is drawn.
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
