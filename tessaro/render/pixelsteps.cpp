/*
 * Builds the lookup tables of the colour steps and runs the vibrance, saturation and exposure
 * steps. The table builders do the float arithmetic once per possible input, so that a pixel costs
 * a lookup. The row functions repeat the formulas of their single-pixel counterparts in
 * branch-free form for vectorised loops, so a change to one has to be made in the other as well.
 * ExposureFalloff needs build before its table is used; without it applyRow falls back to apply,
 * which computes the powers itself.
 */
#include "render/pixelsteps.h"

#include <algorithm>
#include <cmath>

namespace PixelSteps {

void buildContrastTable(uchar *table, int value, int mean)
{
    // `mean` is the fixed point. With value 100 and mean 128 the slope is 1.5: 100 becomes 86, and
    // 228 would be 278 and is clamped to 255.
    const float k = value / 200.0f + 1.0f;
    for (int i = 0; i < 256; ++i)
        table[i] = PixelMath::truncByte(float(mean) + float(i - mean) * k);
}

UnsharpStep::UnsharpStep(float amount, int treshold, float smoothK)
    : smoothK(smoothK)
{
    const float a = amount * 0.01f;
    const float T = float(treshold);
    twoA = 2.0f * a;
    // At treshold 0 this is -smoothK, so delta applies in full; at 255 it is 255, and changes up
    // to that size vanish. smoothK must not be 0, since delta divides by it.
    thr = T * (T + smoothK) / 255.0f - smoothK;
}

void buildUnsharpDeltas(float *delta, float amount, int treshold, float smoothK)
{
    const UnsharpStep step(amount, treshold, smoothK);
    for (int diff = -255; diff <= 255; ++diff)
        delta[diff + 255] = step.delta(diff);
}

void buildTintDeltas(int *delta, int tint)
{
    const float t = float(tint);
    for (int avg = 0; avg < 256; ++avg) {
        // The shift fades to 0 at black and white. For tint 60 it is 30 in the middle, 15 at
        // average 245 and 7 at average 5.
        float k = 1.0f;
        if (avg > 235)
            k = float(255 - avg) / 20.0f;
        else if (avg < 20)
            k = 1.0f - float(20 - avg) / 20.0f;
        delta[avg] = PixelMath::truncInt(t * k * 0.5f);
    }
}

void vibrancePixel(uchar *p, float v0)
{
    const int r = p[0], g = p[1], b = p[2];
    const int gray = (r + g + b) / 3;
    if (v0 < 0.0f) {
        // v0 is negative, so this moves the channel toward grey: 200 with grey 100 and v0 = -0.5
        // becomes 150.
        for (int c = 0; c < 3; ++c)
            p[c] = PixelMath::truncByte(float(p[c]) - float(gray - p[c]) * v0);
        return;
    }
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    // A grey pixel has no colour to boost, and the division by r - mn below needs a difference.
    if (mx == mn)
        return;
    float v = v0;
    if (r == mx) {
        // Reds (skin) get less boost the closer green and blue are to each other.
        const float t = std::fabs(float(g - b) / float(r - mn));
        v = (1.0f + std::min(t, 1.0f)) * v * 0.3f;
    }
    // Spreads the channels away from the minimum, less so the more colourful the pixel is. (100,
    // 200, 150) with v = 0.5 becomes (68, 217, 142), and rescaling to the old average of 150 gives
    // (71, 229, 150).
    const float a = float(mx - mn) / 255.0f;
    const float s1 = v * (2.0f - a);
    const float s2 = 1.0f + s1 * (1.0f - a);
    int c1[3];
    for (int c = 0; c < 3; ++c)
        c1[c] = PixelMath::truncInt(float(p[c]) * s2 - float(mn) * s1);
    const int gray2 = wrapAdd(wrapAdd(c1[0], c1[1]), c1[2]) / 3;
    if (gray2 == 0) {
        p[0] = p[1] = p[2] = 0;
        return;
    }
    int c2[3];
    for (int c = 0; c < 3; ++c)
        c2[c] = PixelMath::truncInt(float(c1[c]) * float(gray) / float(gray2));
    const int m = std::max(c2[0], std::max(c2[1], c2[2]));
    for (int c = 0; c < 3; ++c) {
        int c3 = c2[c];
        // Squeezes the channels toward gray2 so that the largest lands on 255. With gray2 = 150
        // and m = 300, a channel of 200 becomes 185.
        if (m > 255)
            c3 = PixelMath::truncInt(float(wrapSub(c2[c], gray2)) * float(255 - gray2)
                                         / float(wrapSub(m, gray2)) + float(gray2));
        p[c] = uchar(PixelMath::clampInt(c3, 0, 255));
    }
}

__attribute__((target_clones("avx2", "default")))
void saturateRow(int *S, int n, int s)
{
    if (s < 0) {
        const float k = float(s + 100);
#pragma omp simd
        for (int i = 0; i < n; ++i)
            S[i] = truncIntFlat(float(S[i]) * k / 100.0f);
        return;
    }
    const float sf = float(s);
#pragma omp simd
    // The gain grows with S itself: for s = 40, 128 becomes 192, while 0 stays 0. The result is
    // not clamped.
    for (int i = 0; i < n; ++i)
        S[i] = truncIntFlat((sf * (float(S[i]) / 255.0f) / 40.0f + 1.0f) * float(S[i]));
}

namespace {

// ExposureFalloff::apply with both sides computed and the pixel's own kept; every L within the
// table.
__attribute__((target_clones("avx2", "default"), optimize("no-trapping-math")))
void falloffChunk(const float *pow, int low, const int *lut, int *S, int *L, int n)
{
    // The lookups first, in a loop of their own, so that the arithmetic's iterations overlap.
    alignas(32) int shift[64];
    // Room for 64 pixels, the most applyRow passes at a time.
    alignas(32) float falloff[3][64];
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const int l = L[i];
        int index = l < 0 ? 0 : l;
        index = index > 255 ? 255 : index;
        shift[i] = lut[index];
        const int e = (l - low) * 3;
        falloff[0][i] = pow[e];
        falloff[1][i] = pow[e + 1];
        falloff[2][i] = pow[e + 2];
    }
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const int de = shift[i];
        const float pow7 = falloff[0][i], pow25 = falloff[1][i], pow05 = falloff[2][i];
        const float sf = float(S[i]);
        float g1 = pow7 * sf;
        const float t = float(-de) / 10.0f;
        const float g1Blend = (1.0f - t) * sf + t * g1;
        // At -10 the blend would reach g1 in full, so the switch leaves no jump.
        g1 = de >= -9 ? g1Blend : g1;
        const float g2 = pow25 * sf;
        // Reaches 1 at a shift of -51, from where the 2.5 power alone decides.
        float t2 = float(-5 * de) / 255.0f;
        t2 = t2 < 0.0f ? 0.0f : t2;
        t2 = 1.0f < t2 ? 1.0f : t2;
        const int darker = truncIntFlat((1.0f - t2) * g1 + t2 * g2);
        const float g3 = pow05 * sf;
        float t3 = float(de) / 255.0f;
        t3 = t3 < 0.0f ? 0.0f : t3;
        t3 = 1.0f < t3 ? 1.0f : t3;
        const int lighter = truncIntFlat((1.0f - t3) * sf + t3 * g3);
        S[i] = de == 0 ? S[i] : (de < 0 ? darker : lighter);
        L[i] = wrapAdd(L[i], de);
    }
}

} // namespace

void ExposureFalloff::applyRow(int *S, int *L, int n, const int *lut) const
{
    int lo = Low, hi = High;
#pragma omp simd reduction(min : lo) reduction(max : hi)
    for (int i = 0; i < n; ++i) {
        lo = std::min(lo, L[i]);
        hi = std::max(hi, L[i]);
    }
    // One lightness outside the table sends the whole row through apply, because falloffChunk
    // indexes without a check.
    if (m_pow.empty() || lo < Low || hi > High) {
        for (int i = 0; i < n; ++i)
            apply(S[i], L[i], lut);
        return;
    }
    for (int x0 = 0; x0 < n; x0 += 64)
        falloffChunk(m_pow.data(), Low, lut, S + x0, L + x0, std::min(64, n - x0));
}

void ExposureFalloff::build()
{
    if (!m_pow.empty())
        return;
    m_pow.resize(size_t(High - Low + 1) * 3);
    for (int l = Low; l <= High; ++l) {
        // All three falloffs are 1 at l = 0 and 0 at l = 255. Below 0 the fractional powers are
        // NaN, which the truncation turns into INT_MIN.
        const float lf = float(l) / 255.0f;
        float *e = &m_pow[size_t(l - Low) * 3];
        e[0] = 1.0f - powf(lf, 7.0f);
        e[1] = 1.0f - powf(lf, 2.5f);
        e[2] = 1.0f - powf(lf, 0.5f);
    }
}

} // namespace PixelSteps
