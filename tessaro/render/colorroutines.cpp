/*
 * Works out colours for 8-bit RGB pixels: conversions to and from HSL and to Lab by way of XYZ,
 * hue range weights, exposure by tonal range, and white balance from a reference colour. For
 * exposure, setRange() stores the settings, prepare() derives the blacks table from them, and
 * pixels are then processed singly or by rows. The row version repeats the single-pixel arithmetic
 * in vector loops, so a change to a formula has to be made in both. White balance first turns the
 * reference into one matrix, which is then applied to each pixel.
 */
#include "render/colorroutines.h"

#include "render/avx2choice.h"
#include "render/pixelmath.h"

#include <algorithm>
#include <cmath>

using PixelMath::truncByte;

namespace {

// Linearised sRGB channel × 100 for each byte, built once.
struct LinearTable {
    float v[256];
    LinearTable()
    {
        for (int i = 0; i < 256; ++i) {
            float c = i / 255.0f;
            // Byte 10 (0.0392) still takes the straight part and byte 11 (0.0431) is the first to
            // take the power curve.
            if (c > 0.04045f)
                c = powf((c + 0.055f) / 1.055f, 2.4f);
            else
                c = c / 12.92f;
            v[i] = c * 100.0f;
        }
    }
};

const LinearTable &linearTable()
{
    // The table is built on the first call, and the language makes that safe when several threads
    // arrive at once.
    static const LinearTable table;
    return table;
}

inline float labF(float t)
{
    // The straight piece near 0 replaces the cube root where it gets too steep. At t = 0 it gives
    // 16 / 116, which makes L in xyzToLab() come out as 0 for black.
    return t > 0.008856f ? powf(t, 1.0f / 3.0f) : 7.787f * t + 16.0f / 116.0f;
}

// 3 × 3 row-major product a · b.
void mul3(const float *a, const float *b, float *out)
{
    // out must be a different array from a and b, because entries are written while the inputs are
    // still being read.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

const float kRgbToXyz[9] = {0.4124564f, 0.3575761f, 0.1804375f,
                            0.2126729f, 0.7151522f, 0.0721750f,
                            0.0193339f, 0.1191920f, 0.9503041f};
const float kXyzToLms[9] = {0.40024f, 0.7076f, -0.0881f,
                            -0.2263f, 1.16532f, 0.0457f,
                            0.0f, 0.0f, 0.91822f};
// This undoes kXyzToLms, as kXyzToRgb undoes kRgbToXyz. The product of all four is therefore close
// to the identity, and white balance gains of 1 leave colours practically unchanged.
const float kLmsToXyz[9] = {1.86f, -1.1293817f, 0.2198974f,
                            0.361f, 0.6388125f, -6.370597e-06f,
                            0.0f, 0.0f, 1.0890636f};
const float kXyzToRgb[9] = {3.240455f, -1.5371388f, -0.49853155f,
                            -0.9692664f, 1.8760109f, 0.04155608f,
                            0.05564342f, -0.20402585f, 1.0572251f};

} // namespace

float hueRangeWeight(int start, int end, int smooth, int hue)
{
    // The hue is moved by one turn if that brings it into the range, so a range may cross 0. For
    // -30 to 30 with smooth 10, hue 335 becomes -25 and weighs 0.5, and hue 350 becomes -10 and
    // weighs 1.
    int h = hue;
    if (h < start)
        h += 360;
    if (h > end)
        h -= 360;
    // Both ends weigh 0. With smooth = 0 this also means that neither ramp below is entered, so
    // there is no division by zero.
    if (h <= start || h >= end)
        return 0.0f;
    if (h < start + smooth)
        return float(h - start) / float(smooth);
    if (h > end - smooth)
        return float(end - h) / float(smooth);
    return 1.0f;
}

void rgbToHsl(const uchar *rgb, int &h, int &s, int &l)
{
    const float r = rgb[0] / 255.0f;
    const float g = rgb[1] / 255.0f;
    const float b = rgb[2] / 255.0f;

    // Two comparisons sort the channels without a case for each sextant: q1 ends up as the
    // largest, and q2 and q4 hold the other two. q3 carries the hue offset that belongs to the
    // winning channel.
    float p1, p2, p3, p4;
    if (g < b) {
        p1 = b; p2 = g; p3 = -1.0f; p4 = 2.0f / 3.0f;
    } else {
        p1 = g; p2 = b; p3 = 0.0f; p4 = -1.0f / 3.0f;
    }
    float q1, q2, q3, q4;
    if (r < p1) {
        q1 = p1; q2 = p2; q3 = p4; q4 = r;
    } else {
        q1 = r; q2 = p2; q3 = p3; q4 = p1;
    }
    const float c = q1 - std::min(q4, q2);
    // The epsilon is a double, so the two divisions run in double and are stored as floats.
    const float hue = float(std::fabs((q4 - q2) / (6.0f * c + 1e-10) + q3));
    const float light = q1 - c / 2.0f;
    const float sat = float(c / (1.0f - std::fabs(2.0f * light - 1.0f) + 1e-10));

    h = int(hue * 360.0f);
    s = int(sat * 255.0f);
    l = int(light * 255.0f);
}

void hslToRgb(int h, int s, int l, uchar *rgb)
{
    // Hue is in degrees, saturation and lightness in 0 to 255. Hues 0 and 360 both give red, but
    // values beyond that are not wrapped.
    const float h6 = h / 360.0f * 6.0f;
    const float lf = l / 255.0f;
    const float c = (1.0f - std::fabs(2.0f * lf - 1.0f)) * s / 255.0f;

    // Each line is a clipped ramp around the channel's own hue, centred on 0 so that lightness can
    // be added. Hue 120 with s = 255 and l = 127 gives -0.5, 0.5, -0.5 and so about (0, 254, 0).
    const float r = std::min(std::max(std::fabs(h6 - 3.0f) - 1.0f, 0.0f), 1.0f) - 0.5f;
    const float g = std::min(std::max(2.0f - std::fabs(h6 - 2.0f), 0.0f), 1.0f) - 0.5f;
    const float b = std::min(std::max(2.0f - std::fabs(h6 - 4.0f), 0.0f), 1.0f) - 0.5f;

    rgb[0] = truncByte((r * c + lf) * 255.0f);
    rgb[1] = truncByte((g * c + lf) * 255.0f);
    rgb[2] = truncByte((b * c + lf) * 255.0f);
}

void rgbToXyz(const uchar *rgb, float &x, float &y, float &z)
{
    // The table is scaled to 100, so white comes out near (95.05, 100, 108.9), the values
    // xyzToLab() divides by.
    const LinearTable &t = linearTable();
    const float r = t.v[rgb[0]];
    const float g = t.v[rgb[1]];
    const float b = t.v[rgb[2]];
    x = 0.4124f * r + 0.3576f * g + 0.1805f * b;
    y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    z = 0.0193f * r + 0.1192f * g + 0.9505f * b;
}

void xyzToLab(float x, float y, float z, float &l, float &a, float &b)
{
    // Dividing by the white point makes all three terms 1 for white, hence L = 100 with a and b at
    // 0.
    const float fx = labF(x / 95.047f);
    const float fy = labF(y / 100.0f);
    const float fz = labF(z / 108.883f);
    l = 116.0f * fy - 16.0f;
    a = 500.0f * (fx - fy);
    b = 200.0f * (fy - fz);
}

// ---------------------------------------------------------------------------------------------

PartialExposure::PartialExposure()
{
    prepare();
}

void PartialExposure::setRange(Range range, int value, int level, int saturation, int amplitude)
{
    // The integer settings become factors here: value 50 gives 0.5 and amplitude 20 gives 2. After
    // a change to Blacks, prepare() must run again, as the table is not rebuilt here.
    Params &p = m_range[range];
    p.value = value;
    p.amount = value / 100.0f;
    p.level = level / 100.0f;
    p.amplitude = amplitude / 10.0f;
    p.saturation = saturation / 100.0f;
}

void PartialExposure::prepare()
{
    // Contrast is stretched around 127. At value -100 the factor is 1.3, so byte 227 reaches 257
    // and is cut to 255, while byte 27 falls to -3 and is cut to 0. The table is read only for
    // negative values.
    const float stretch = 1.0f - 0.3f * m_range[Blacks].value / 100.0f;
    for (int k = 0; k < 256; ++k) {
        m_blacksTable[k] = truncByte((k - 127) * stretch + 127.0f);
        m_blacksLevels[k] = float(m_blacksTable[k]);
    }
}

bool PartialExposure::isActive() const
{
    // The other settings need no test: with an amount of 0 each range multiplies the pixel by 1,
    // whatever its level, amplitude or saturation.
    return m_range[0].value != 0 || m_range[1].value != 0 || m_range[2].value != 0
        || m_range[3].value != 0;
}

void PartialExposure::apply(uchar *pixel, const uchar *blurred)
{
    const Params &hi = m_range[Highlights];
    const Params &sh = m_range[Shadows];
    const Params &wh = m_range[Whites];
    const Params &bl = m_range[Blacks];

    // Intermediate results go into members, so one object must not run this on several threads at
    // once; applyRow() keeps its own in locals.
    m_vf = (blurred[0] + blurred[1] + blurred[2]) / 3.0f;
    float c[3];
    // Only byte 0 is below the limit. Raised to 0.5, black still has a mean that the shadows can
    // scale, and it truncates back to 0 if nothing changes.
    for (int i = 0; i < 3; ++i)
        c[i] = pixel[i] < 0.3f ? 0.5f : float(pixel[i]);
    m_vfo = (c[0] + c[1] + c[2]) / 3.0f;
    const float d = m_vf - m_vfo;

    // Shadows.
    {
        // The level blends the pixel's own mean (0) with the mean of the blurred image (1). Near
        // 1, neighbouring pixels get similar weights and local detail keeps its contrast.
        const float vfx = m_vfo + d * sh.level;
        float s12;
        if (sh.value <= 0) {
            // The weight falls as brightness rises and is 0 from about 198 on. At brightness 40 it
            // is 50 / 50 - 0.24 = 0.76 unless the amplitude's cap is lower.
            const float s1 = 50.0f / (vfx + 10.0f) - 0.3f * 0.8f;
            s12 = std::min((sh.amplitude + 1.0f) / 3.0f, std::max(s1, 0.0f));
        } else {
            const float s1 = 150.0f / (3.0f * vfx - 10.0f) - 0.3f * 0.8f;
            s12 = std::min(sh.amplitude + 2.0f, std::max(s1, 0.0f));
        }
        const float k = 1.0f + s12 * sh.amount;
        // Saturation 0 adds the same amount to each channel, and 1 multiplies them. For (60, 40,
        // 20) with k = 1.5 the results are (80, 60, 40) and (90, 60, 30).
        for (int i = 0; i < 3; ++i)
            m_rs[i] = c[i] + (k - 1.0f) * m_vfo
                + sh.saturation * (c[i] * k - c[i] - (k - 1.0f) * m_vfo);
    }

    // The lower limit keeps the division by x in the blacks step away from zero. Highlights and
    // whites also read the unclamped m_rs.
    for (int i = 0; i < 3; ++i)
        m_color[i] = std::min(std::max(m_rs[i], 0.01f), 255.0f);
    m_vfo2 = (m_color[0] + m_color[1] + m_color[2]) / 3.0f;
    const float d2 = m_vf - m_vfo2;

    // Blacks.
    float rb[3];
    {
        const float vfx = m_vfo2 + d2 * bl.level;
        const float b1 = bl.value <= 0 ? 50.0f / (vfx + 10.0f) - 0.1f * 1.8f
                                       : 50.0f / (vfx + 10.0f) - 0.3f * 0.8f;
        const float b12 = std::min((bl.amplitude + 1.0f) / 3.0f, std::max(b1, 0.0f));
        const float kb = 1.0f + b12 * bl.amount;
        for (int i = 0; i < 3; ++i) {
            const float x = m_color[i];
            const float base = x + (kb - 1.0f) * m_vfo2;
            float r;
            if (bl.value < 0)
                r = m_blacksTable[truncByte(base)];
            else
                r = base + bl.saturation * (x * kb - base);
            // The result is kept as a factor on the clamped colour, so that it can be multiplied
            // with those of highlights and whites at the end.
            rb[i] = r / x;
        }
    }

    const float vfoh = 255.0f - m_vfo2;

    // Highlights.
    float rh[3];
    {
        const float vfx = m_vfo2 + d2 * hi.level;
        // This weight grows with brightness: at 215 the denominator is 50, which gives 1.0 for
        // value <= 0 and 0.7 above, before the cap.
        const float h1 = (hi.value <= 0 ? 65.0f : 50.0f) / (255.0f - vfx + 10.0f) - 0.3f;
        const float h12 = std::min((hi.amplitude + 1.0f) / 3.0f, std::max(h1, 0.0f));
        // For a grey pixel the factor moves the mean towards white by the share h12 × amount, or
        // away from it if negative. With mean 155 and a share of 0.2, hs is -20 and the pixel
        // becomes 175.
        const float hs = vfoh * (1.0f - h12 * hi.amount) - vfoh;
        for (int i = 0; i < 3; ++i) {
            const float q = m_vfo2 - h12 * (m_vfo2 - m_rs[i]) * (-hi.amount);
            const float t = m_vfo2 + hs - q;
            rh[i] = 1.0f - t / std::max(q, 0.01f);
        }
    }

    // Whites.
    float rw[3];
    {
        const float vfx = m_vfo2 + d2 * wh.level;
        // Same scheme as the highlights, but a positive value uses a steeper curve: at brightness
        // 115 the weight is 0.43, at 215 it is 2.43 before the cap.
        const float w1 = wh.value <= 0 ? 50.0f / (255.0f - vfx + 10.0f) - 0.3f
                                       : 150.0f / (255.0f - vfx + 10.0f) - 0.57f;
        const float w12 = std::min((wh.amplitude + 1.0f) / 3.0f, std::max(w1, 0.0f));
        const float hs = vfoh * (1.0f - w12 * wh.amount) - vfoh;
        for (int i = 0; i < 3; ++i) {
            const float q = m_vfo2 - w12 * (-wh.amount) * (m_vfo2 - m_rs[i]);
            const float t = m_vfo2 + hs - q;
            rw[i] = 1.0f - t / std::max(q, 0.01f);
        }
    }

    for (int i = 0; i < 3; ++i)
        pixel[i] = truncByte(rw[i] * m_color[i] * rh[i] * rb[i]);
}

namespace {

// The values of one render that apply() reads from the four ranges.
struct PartialExposureRow {
    // The choices that depend on the sign of a range's value are settled once per row as caps,
    // numerators and offsets, so the pixel loops need no branch for them.
    float shLevel, shAmount, shSaturation, shCap, shNumerator;
    float shScale, shShift; // the shadows' denominator: shScale × vfx + shShift
    float blLevel, blAmount, blSaturation, blCap, blOffset;
    float hiLevel, hiAmount, hiCap, hiNumerator;
    float whLevel, whAmount, whCap, whNumerator, whOffset;
};

constexpr int kRowChunk = 64;

// Pixels of one chunk, channel by channel, so the loops below run over the pixels in vector
// registers. Every expression is apply()'s, operand for operand; std::min(a, b) is written out as
// b < a ? b : a and std::max(a, b) as a < b ? b : a. The loops read and write the interleaved
// bytes themselves: a scalar loop around them cost as much as the arithmetic.
struct RowChunk {
    // One array per channel puts equal operands of neighbouring pixels side by side, and the
    // 32-byte alignment matches an AVX register.
    alignas(32) float c[3][kRowChunk];
    alignas(32) float vf[kRowChunk];
    alignas(32) float rs[3][kRowChunk];
    alignas(32) float color[3][kRowChunk];
    alignas(32) float rb[3][kRowChunk];
    alignas(32) float vfo2[kRowChunk];
    alignas(32) float d2[kRowChunk];
    alignas(32) int index[3][kRowChunk];
};

// truncByte as a select: NaN and negatives give 0, 255 and more give 255.
inline float truncByteRange(float v)
{
    // NaN fails this comparison and becomes 0 before the later conversion to int, which is
    // undefined for NaN.
    v = v > 0.0f ? v : 0.0f;
    return v >= 255.0f ? 255.0f : v;
}

template <bool BlacksTable>
__attribute__((always_inline)) inline void partialExposureFirstLoop(const PartialExposureRow &p,
                                                                    const uchar *px,
                                                                    const uchar *b, RowChunk &k,
                                                                    int n)
{
    // The bytes as floats first: next to the selects below, the compiler would turn the
    // conversions into branches and leave the loop scalar.
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        k.vf[i] = (b[3 * i] + b[3 * i + 1] + b[3 * i + 2]) / 3.0f;
        for (int j = 0; j < 3; ++j)
            k.c[j][i] = px[3 * i + j];
    }
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const float vf = k.vf[i];
        const float p0 = k.c[0][i], p1 = k.c[1][i], p2 = k.c[2][i];
        const float c0 = p0 < 0.3f ? 0.5f : p0;
        const float c1 = p1 < 0.3f ? 0.5f : p1;
        const float c2 = p2 < 0.3f ? 0.5f : p2;
        const float vfo = (c0 + c1 + c2) / 3.0f;
        const float d = vf - vfo;

        // Shadows.
        const float vfx = vfo + d * p.shLevel;
        // vfx + 10 or 3 vfx - 10; 1 × vfx is vfx exactly.
        const float den = p.shScale * vfx + p.shShift;
        const float s1 = p.shNumerator / den - 0.3f * 0.8f;
        const float s1c = s1 < 0.0f ? 0.0f : s1;
        const float s12 = s1c < p.shCap ? s1c : p.shCap;
        const float kk = 1.0f + s12 * p.shAmount;
        const float cs[3] = {c0, c1, c2};
        float col[3];
        for (int j = 0; j < 3; ++j) {
            // Kept unclamped, because the second loop needs it beside the clamped colour.
            const float rs = cs[j] + (kk - 1.0f) * vfo
                + p.shSaturation * (cs[j] * kk - cs[j] - (kk - 1.0f) * vfo);
            k.rs[j][i] = rs;
            const float lo = rs < 0.01f ? 0.01f : rs;
            col[j] = 255.0f < lo ? 255.0f : lo;
            k.color[j][i] = col[j];
        }
        const float vfo2 = (col[0] + col[1] + col[2]) / 3.0f;
        const float d2 = vf - vfo2;
        k.vfo2[i] = vfo2;
        k.d2[i] = d2;

        // Blacks.
        const float bx = vfo2 + d2 * p.blLevel;
        const float b1 = 50.0f / (bx + 10.0f) - p.blOffset;
        const float b1c = b1 < 0.0f ? 0.0f : b1;
        const float b12 = b1c < p.blCap ? b1c : p.blCap;
        const float kb = 1.0f + b12 * p.blAmount;
        for (int j = 0; j < 3; ++j) {
            const float x = col[j];
            const float base = x + (kb - 1.0f) * vfo2;
            // With the blacks table the byte is looked up between the two loops.
            if (BlacksTable)
                k.index[j][i] = int(truncByteRange(base));
            else
                k.rb[j][i] = (base + p.blSaturation * (x * kb - base)) / x;
        }
    }
}

__attribute__((always_inline)) inline void partialExposureFirstBody(const PartialExposureRow &p,
                                                                    const uchar *px,
                                                                    const uchar *b, RowChunk &k,
                                                                    int n, bool blacksTable)
{
    // The flag is tested once per chunk. Inside the loops it is a template constant, so no branch
    // on it remains there.
    if (blacksTable)
        partialExposureFirstLoop<true>(p, px, b, k, n);
    else
        partialExposureFirstLoop<false>(p, px, b, k, n);
}

template <bool BlacksTable>
__attribute__((always_inline)) inline void partialExposureSecondLoop(const PartialExposureRow &p,
                                                                     RowChunk &k, uchar *px,
                                                                     int n)
{
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const float vfo2 = k.vfo2[i];
        const float d2 = k.d2[i];
        const float vfoh = 255.0f - vfo2;

        const float hx = vfo2 + d2 * p.hiLevel;
        const float h1 = p.hiNumerator / (255.0f - hx + 10.0f) - 0.3f;
        const float h1c = h1 < 0.0f ? 0.0f : h1;
        const float h12 = h1c < p.hiCap ? h1c : p.hiCap;
        const float hhs = vfoh * (1.0f - h12 * p.hiAmount) - vfoh;

        const float wx = vfo2 + d2 * p.whLevel;
        const float w1 = p.whNumerator / (255.0f - wx + 10.0f) - p.whOffset;
        const float w1c = w1 < 0.0f ? 0.0f : w1;
        const float w12 = w1c < p.whCap ? w1c : p.whCap;
        const float whs = vfoh * (1.0f - w12 * p.whAmount) - vfoh;

        for (int j = 0; j < 3; ++j) {
            const float rs = k.rs[j][i];
            const float color = k.color[j][i];
            float rb = k.rb[j][i];
            // With the blacks table rb holds the table's entry.
            if (BlacksTable)
                rb = rb / color;
            const float qh = vfo2 - h12 * (vfo2 - rs) * (-p.hiAmount);
            const float th = vfo2 + hhs - qh;
            const float rh = 1.0f - th / (qh < 0.01f ? 0.01f : qh);
            const float qw = vfo2 - w12 * (-p.whAmount) * (vfo2 - rs);
            const float tw = vfo2 + whs - qw;
            const float rw = 1.0f - tw / (qw < 0.01f ? 0.01f : qw);
            // Pixels are written only in this second loop, after the first has read the whole
            // chunk, so working in place is sound.
            px[3 * i + j] = uchar(int(truncByteRange(rw * color * rh * rb)));
        }
    }
}

__attribute__((always_inline)) inline void partialExposureSecondBody(const PartialExposureRow &p,
                                                                     RowChunk &k, uchar *px,
                                                                     int n, bool blacksTable)
{
    if (blacksTable)
        partialExposureSecondLoop<true>(p, k, px, n);
    else
        partialExposureSecondLoop<false>(p, k, px, n);
}

// The blacks table's entries for the bytes the first loop worked out.
__attribute__((always_inline)) inline void lookUpBlacks(const float *blacksLevels, RowChunk &k,
                                                        int n, bool blacksTable)
{
    // The indices were limited to 0 to 255 in the first loop. The entry is stored undivided; the
    // second loop divides it by the colour.
    if (blacksTable)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < n; ++i)
                k.rb[j][i] = blacksLevels[k.index[j][i]];
}

// Both loops built for AVX2 and for the baseline, chosen at run time.
__attribute__((target("avx2"))) void partialExposureChunkAvx2(const PartialExposureRow &p,
                                                              const float *blacksLevels,
                                                              const uchar *b, RowChunk &k,
                                                              uchar *px, int n, bool blacksTable)
{
    // The bodies are force-inlined so that they are compiled with this function's instruction set.
    // The target names avx2 without fma, so products and sums are rounded separately, as in the
    // baseline build.
    partialExposureFirstBody(p, px, b, k, n, blacksTable);
    lookUpBlacks(blacksLevels, k, n, blacksTable);
    partialExposureSecondBody(p, k, px, n, blacksTable);
}

void partialExposureChunkBaseline(const PartialExposureRow &p, const float *blacksLevels,
                                  const uchar *b, RowChunk &k, uchar *px, int n, bool blacksTable)
{
    partialExposureFirstBody(p, px, b, k, n, blacksTable);
    lookUpBlacks(blacksLevels, k, n, blacksTable);
    partialExposureSecondBody(p, k, px, n, blacksTable);
}

Avx2Choice avx2Choice;

bool useAvx2()
{
    return avx2Choice.useAvx2();
}

} // namespace

void PartialExposure::applyRow(uchar *pixels, const uchar *blurred, int width) const
{
    const Params &hi = m_range[Highlights];
    const Params &sh = m_range[Shadows];
    const Params &wh = m_range[Whites];
    const Params &bl = m_range[Blacks];
    PartialExposureRow p;
    // These values must follow the case distinctions of apply(). The shadows' two denominators,
    // vfx + 10 and 3 vfx - 10, become one formula with a scale and a shift.
    p.shLevel = sh.level;
    p.shAmount = sh.amount;
    p.shSaturation = sh.saturation;
    const bool darken = sh.value <= 0;
    p.shCap = darken ? (sh.amplitude + 1.0f) / 3.0f : sh.amplitude + 2.0f;
    p.shNumerator = darken ? 50.0f : 150.0f;
    p.shScale = darken ? 1.0f : 3.0f;
    p.shShift = darken ? 10.0f : -10.0f;
    p.blLevel = bl.level;
    p.blAmount = bl.amount;
    p.blSaturation = bl.saturation;
    p.blCap = (bl.amplitude + 1.0f) / 3.0f;
    p.blOffset = bl.value <= 0 ? 0.1f * 1.8f : 0.3f * 0.8f;
    p.hiLevel = hi.level;
    p.hiAmount = hi.amount;
    p.hiCap = (hi.amplitude + 1.0f) / 3.0f;
    p.hiNumerator = hi.value <= 0 ? 65.0f : 50.0f;
    p.whLevel = wh.level;
    p.whAmount = wh.amount;
    p.whCap = (wh.amplitude + 1.0f) / 3.0f;
    p.whNumerator = wh.value <= 0 ? 50.0f : 150.0f;
    p.whOffset = wh.value <= 0 ? 0.3f : 0.57f;
    const bool blacksTable = bl.value < 0;

    const bool avx2 = useAvx2();
    // The work area lives on the stack and the object is only read, so threads may process
    // different rows together as long as none calls setRange() or prepare().
    RowChunk k;
    for (int x0 = 0; x0 < width; x0 += kRowChunk) {
        // The last chunk may be short: a width of 150 is done as 64, 64 and 22 pixels. Both rows
        // are packed at three bytes per pixel.
        const int n = std::min(kRowChunk, width - x0);
        uchar *px = pixels + 3 * x0;
        if (avx2)
            partialExposureChunkAvx2(p, m_blacksLevels, blurred + 3 * x0, k, px, n, blacksTable);
        else
            partialExposureChunkBaseline(p, m_blacksLevels, blurred + 3 * x0, k, px, n,
                                         blacksTable);
    }
}

// ---------------------------------------------------------------------------------------------

WhiteBalanceAdaptation whiteBalanceAdaptation(const uchar *reference)
{
    WhiteBalanceAdaptation result;
    const float r = reference[0] / 255.0f;
    const float g = reference[1] / 255.0f;
    const float b = reference[2] / 255.0f;
    const float *s = kRgbToXyz;
    const float X = s[0] * r + s[1] * g + s[2] * b;
    const float Y = s[3] * r + s[4] * g + s[5] * b;
    const float Z = s[6] * r + s[7] * g + s[8] * b;
    const float sum = X + Y + Z;
    // A black reference has no chromaticity and would divide by zero, so the result goes back as
    // it was constructed.
    if (sum == 0.0f || Y == 0.0f)
        return result;
    const float x = X / sum;
    const float y = Y / sum;

    // The reference is rescaled to Y = 100, which drops its brightness: greys of 100 and of 200
    // give the same matrix. The constants 70.76 and 116.532005 below are the matrix's Y column
    // times that 100.
    const float xs = 100.0f * x / y;
    const float zs = 100.0f * (1.0f - x - y) / y;
    const float ls = 0.40024f * xs + 70.76f - 0.0881f * zs;
    const float ms = -0.2263f * xs + 116.532005f + 0.0457f * zs;
    const float ss = 0.91822f * zs;

    // Each gain brings the reference's response to that of the target white. For a neutral grey
    // the responses are already about 99.21, 100 and 99.98, so the gains are close to 1.
    const float gains[9] = {99.20648f / ls, 0.0f, 0.0f,
                            0.0f, 100.00027f / ms, 0.0f,
                            0.0f, 0.0f, 99.97579f / ss};
    float a[9], bm[9], c[9];
    // Read from right to left, the product takes RGB to XYZ and LMS, applies the gains and goes
    // back, so a pixel costs a single matrix multiplication.
    mul3(kXyzToRgb, kLmsToXyz, a);
    mul3(a, gains, bm);
    mul3(bm, kXyzToLms, c);
    mul3(c, kRgbToXyz, result.m);
    // A zero response makes a gain infinite; the matrix is then marked invalid and
    // adaptWhiteBalancePixel() leaves pixels as they are.
    result.valid = std::isfinite(result.m[0]) && std::isfinite(result.m[1])
        && std::isfinite(result.m[2]) && std::isfinite(result.m[3]) && std::isfinite(result.m[4])
        && std::isfinite(result.m[5]) && std::isfinite(result.m[6]) && std::isfinite(result.m[7])
        && std::isfinite(result.m[8]);
    return result;
}

void adaptWhiteBalancePixel(const WhiteBalanceAdaptation &adaptation, uchar *pixel)
{
    if (!adaptation.valid || (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0))
        return;
    const float *m = adaptation.m;
    const float r = pixel[0] / 255.0f;
    const float g = pixel[1] / 255.0f;
    const float b = pixel[2] / 255.0f;
    const float adapted[3] = {m[0] * r + m[1] * g + m[2] * b,
                              m[3] * r + m[4] * g + m[5] * b,
                              m[6] * r + m[7] * g + m[8] * b};
    const float mean = (pixel[0] + pixel[1] + pixel[2]) / 3.0f / 255.0f;
    // The original colour keeps more weight towards black and white. A mean of 0.5 takes the
    // adapted colour alone, 0.75 gives w = 0.25 and so three quarters of it, and pure white stays
    // unchanged.
    const float e = 2.0f * std::fabs(mean - 0.5f);
    const float w = e * e;
    for (int i = 0; i < 3; ++i)
        pixel[i] = truncByte(pixel[i] * w + adapted[i] * (1.0f - w) * 255.0f);
}

void adaptWhiteBalancePixel(int value, const uchar *reference, uchar *pixel)
{
    // The value only switches the adaptation on or off and does not scale it. The matrix is
    // rebuilt on each call, so for many pixels with one reference it is cheaper to compute it once
    // and use the other overload.
    if (value == 0 || (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0))
        return;
    adaptWhiteBalancePixel(whiteBalanceAdaptation(reference), pixel);
}

void setColorRoutinesBaselineOnly(bool on)
{
    // The choice is shared by all callers and applyRow() reads it once per row, so a change takes
    // effect from the next row.
    avx2Choice.setBaselineOnly(on);
}
