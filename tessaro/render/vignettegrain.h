#pragma once
// Vignette and film grain of single pixels.
//
// Both work in frame coordinates: the rendered picture spans the rectangle left..right ×
// top..bottom of the vignette frame (-1..1 × -1..1 for the whole photo), so a band, a preview and
// the full-resolution result put the vignette and the grain on the same spots of the photo.
// The parameter records below hold the values derived once per render; the per-pixel functions
// take them by reference and do no further set-up.

#include <QtGlobal>

// Frame coordinate of pixel `pos` of a line of `size` pixels whose frame span is from..to.
inline float frameCoordinate(float from, float to, int pos, int size)
{
    return from + (to - from) * float(pos) / float(size);
}

struct VignetteParams {
    float amount = 0.0f;     // amount / 100; > 0 lightens toward white, < 0 darkens
    float midpoint = 0.0f;   // (midpoint / 150 + 0.6) × 10
    float feather = 0.0f;    // 2.4 / (feather + 1) × 10
    float roundness = 0.0f;  // roundness / 100
    float highlights = 0.0f; // highlight protection of the darkening, 0..100
    float h = 0.0f;          // falloff offset
    float s = 0.0f;          // falloff scale
    float threshold = 0.0f;  // brightness above which highlights are protected
    float aspect = 1.0f;     // frame aspect (width / height)
    // The shape terms of vignetteFactor, which depend on roundness and aspect alone.
    float roundBlend = 1.0f;  // roundness > 0: aspect × roundness + 1 − roundness
    float roundNorm = 1.0f;   // roundness > 0: √(blend² + 1) / 1.4142
    float squareShrink = 0.0f; // roundness < 0: how far both distances shrink
    float squareSlack = 0.0f;  // roundness < 0: the shrink less the aspect's slack, at least 0
    float squareScale = 1.0f;  // roundness < 0: 1 / (1 − squareSlack), 1 without slack shrink
};

// Derives the per-render vignette values from the user and tuning values.
VignetteParams vignetteParams(int amount, int midpoint, int roundness, int feather, int highlights,
                              float h, float s, float threshold, float aspect);

// Vignette of one RGB pixel at frame coordinates (x, y), in place. The caller skips the stage
// when the amount is 0.
void vignettePixel(const VignetteParams &v, uchar *pixel, float x, float y);
// The two halves of vignettePixel: the strength at (x, y), which does not depend on the picture,
// and its application to one pixel.
float vignetteFactor(const VignetteParams &v, float x, float y);
void applyVignette(const VignetteParams &v, uchar *pixel, float factor);

struct GrainParams {
    float amount = 0.0f; // strength of the noise
    float dark = 0.0f;   // weight in the shadows
    float gray = 0.0f;   // weight in the mid-tones
    float light = 0.0f;  // weight in the highlights
    float scale = 1.0f;  // frame units to noise lattice units
    float seed = 0.0f;   // varies the hash of the lattice
    float aspect = 1.0f; // frame aspect, shared with the vignette
};

// Lattice spacing and centre offset of the gradient noise.
constexpr float kGrainOne = 0.00390625f;     // 1/256
constexpr float kGrainOneHalf = 0.001953125f; // 1/512

// Gradient noise at (px, py).
float grainNoise(float px, float py, float seed);
// The two-octave noise of the frame point (fx, fy) times the amount (before the tone weight).
float grainValue(const GrainParams &g, float fx, float fy);
// grainValue for the n frame columns fx[0..n) of one frame row fy, into values[0..n). Neighbouring
// pixels share lattice cells, so each cell's gradients are hashed once per run of pixels.
void grainRow(const GrainParams &g, float fy, const float *fx, int n, float *values);
// With on, grainRow uses only the instructions every x86-64 processor has, as it does on one
// without AVX2 (the values are the same either way). For tests.
void setGrainBaselineOnly(bool on);
// Adds a grain value to one RGB pixel, weighted by the pixel's brightness.
void applyGrain(const GrainParams &g, uchar *pixel, float value);
// Both steps for one pixel.
void grainPixel(const GrainParams &g, uchar *pixel, float fx, float fy);
