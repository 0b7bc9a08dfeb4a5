#pragma once
// The per-pixel stages that take their parameters straight from the edit-state records.
//
// Convenient for callers that treat a few pixels or run their own loop; they derive the per-render
// values on every call. Loops over whole images derive them once (vignetteParams, grainParams,
// whiteBalanceAdaptation) and call the routines of vignettegrain.h and colorroutines.h.

#include "render/colorroutines.h"
#include "render/vignettegrain.h"

#include <QtGlobal>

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
