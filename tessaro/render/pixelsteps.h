#pragma once
// Table-driven steps of the colour pipeline that more than one worker runs: the band workers of
// the whole image and the workers of local adjustments apply them with their own values.

#include "render/pixelmath.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace PixelSteps {

// table[i] = trunc(mean + (i - mean) × (value / 200 + 1)), clamped; 256 entries.
void buildContrastTable(uchar *table, int value, int mean);

// Change of a byte by the unsharp mask for a difference byte − blurred byte. `amount` in
// percent, `smoothK` the soft-threshold width.
struct UnsharpStep {
    float twoA = 0.0f;
    float thr = 0.0f;
    float smoothK = 1.0f;

    UnsharpStep(float amount, int treshold, float smoothK);
    UnsharpStep() = default;
    __attribute__((always_inline)) float delta(int diff) const
    {
        const float d = twoA * float(diff);
        float t = (__builtin_fabsf(d) - thr) / smoothK;
        t = t < 0.0f ? 0.0f : t;
        t = 1.0f < t ? 1.0f : t;
        return t * d;
    }
};

// The same for every difference, stored at difference + 255 (511 entries).
void buildUnsharpDeltas(float *delta, float amount, int treshold, float smoothK);
// One byte through the unsharp deltas; `blurred` is the same byte of the blurred copy.
inline uchar sharpenByte(uchar value, uchar blurred, const float *delta)
{
    return PixelMath::truncByte(float(value) + delta[255 + value - blurred]);
}

// Green shift of the tint step for each channel average (256 entries).
void buildTintDeltas(int *delta, int tint);
inline void applyTint(uchar *pixel, const int *delta)
{
    pixel[1] = PixelMath::clampByte(pixel[1] - delta[(pixel[0] + pixel[1] + pixel[2]) / 3]);
}

// Sums and differences of ints that wrap around instead of overflowing, for the steps whose
// intermediate values a damaged edit state can push beyond int's range.
inline int wrapAdd(int a, int b)
{
    return int(unsigned(a) + unsigned(b));
}
inline int wrapSub(int a, int b)
{
    return int(unsigned(a) - unsigned(b));
}

// PixelMath::truncInt without branches, for loops that run over many pixels at once.
__attribute__((always_inline)) inline int truncIntFlat(float v)
{
    const bool low = !(v >= -2147483520.0f);
    const bool high = v >= 2147483520.0f;
    // Clamped first, so that the conversion is defined for every input and needs no branch.
    float c = low ? -2147483520.0f : v;
    c = high ? 2147483520.0f : c;
    const int t = int(c);
    return high ? INT_MAX : (low ? INT_MIN : t);
}

// The vibrance step of one pixel; v0 = vibrance value / 100. Positive values raise the
// saturation of dull colours most (reds, as skin, less); negative values pull toward grey.
void vibrancePixel(uchar *p, float v0);

// The saturation step of the HSL stage for a saturation value s ≠ 0.
inline int saturate(int S, int s)
{
    if (s < 0)
        return PixelMath::truncInt(float(S) * float(s + 100) / 100.0f);
    return PixelMath::truncInt((float(s) * (float(S) / 255.0f) / 40.0f + 1.0f) * float(S));
}

// saturate over n values.
void saturateRow(int *S, int n, int s);

// The exposure step of the HSL stage: shifts L by the table's value for L and takes saturation
// out along the falloffs 1 − l⁷ and 1 − l^2.5 (darkening) or 1 − l^0.5 (brightening). The powers
// are tabulated for the lightness values a pixel can reach before the step.
class ExposureFalloff {
public:
    void build();
    bool isBuilt() const { return !m_pow.empty(); }

    // lut: 256 lightness shifts. Shifts between −9 and −1 blend the darkening falloff in by
    // −shift / 10.
    inline void apply(int &S, int &L, const int *lut) const
    {
        const int de = lut[L < 0 ? 0 : (L > 255 ? 255 : L)];
        if (de == 0)
            return;
        float pow7, pow25, pow05;
        if (L >= Low && L <= High && !m_pow.empty()) {
            const float *e = &m_pow[size_t(L - Low) * 3];
            pow7 = e[0];
            pow25 = e[1];
            pow05 = e[2];
        } else {
            const float l = float(L) / 255.0f;
            pow7 = 1.0f - powf(l, 7.0f);
            pow25 = 1.0f - powf(l, 2.5f);
            pow05 = 1.0f - powf(l, 0.5f);
        }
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
        L = wrapAdd(L, de);
    }

    // apply over n pixels.
    void applyRow(int *S, int *L, int n, const int *lut) const;

private:
    // Lightness values covered by the table; others are computed on the spot.
    static constexpr int Low = -512;
    static constexpr int High = 767;
    std::vector<float> m_pow;
};

} // namespace PixelSteps
