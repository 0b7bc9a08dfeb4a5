/*
 * Applies colour steps to rows of RGB bytes several pixels at a time, along two separate paths.
 * LutKernel works straight on the bytes, two pixels per step, after prepare has turned the table's
 * geometry into offsets per byte value. The other stages change a PixelChunk in place: it is
 * loaded from bytes, passed through the wanted stages in turn and stored back. HslTables is one
 * shared set, only read once built, and moves a chunk to and from separate hue, saturation and
 * lightness arrays. Stages leave their values within 0..255, which matters because some use them
 * as table indices.
 */
#include "render/bandkernels.h"

#include "presets/lutpreset.h"
#include "render/pixelsteps.h"
#include "render/vignettegrain.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// Byte v lies at v * (n - 1) / 255 on the lattice. For n = 33, byte 100 lies at 12.549: lower
// point 12, upper point 13, fraction 0.549, and along the second channel an offset of 12 * 99 =
// 1188 with a step of 99. Only a pointer to the values is kept, so the table must outlive the use
// of applyRow, which must not be called after a false return.
bool LutKernel::prepare(const LutPreset &lut)
{
    const LutTable *table = lut.table();
    m_values = table ? table->values() : nullptr;
    if (!m_values)
        return false;
    const int n = table->size();
    m_valueCount = 3 * n * n * n;
    const double step = double(n - 1) / 255.0;
    const std::size_t stride[3] = {3, 3 * std::size_t(n), 3 * std::size_t(n) * std::size_t(n)};
    for (int v = 0; v < 256; ++v) {
        const double x = v * step;
        const float xf = float(x);
        m_f[v] = float(x - std::floor(x));
        const int lo = qBound(0, int(std::floor(xf)), n - 1);
        const int hi = qBound(0, int(std::ceil(xf)), n - 1);
        for (int c = 0; c < 3; ++c) {
            m_lo[c][v] = int(std::size_t(lo) * stride[c]);
            m_step[c][v] = int(std::size_t(hi) * stride[c] - std::size_t(lo) * stride[c]);
        }
    }
    // An opacity outside 0..100 (a damaged file) must not push bytes out of range.
    m_opacity = qBound(0.f, lut.opacity / 100.f, 1.f);
    return true;
}

namespace {

typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

// An entry's three values (and the next float, which nothing uses).
inline Float4 corner(const float *values, int offset)
{
    Float4 v;
    std::memcpy(&v, values + offset, sizeof v);
    return v;
}

// The same where the entry may be the table's last.
inline Float4 lastCorner(const float *values, int offset, int count)
{
    Float4 v = {0.f, 0.f, 0.f, 0.f};
    // For n = 33 the table has 107811 floats and its last entry starts at 107808, so a fourth
    // float would lie past the end; lane 3 then stays 0.
    std::memcpy(&v, values + offset, (offset + 4 <= count ? 4 : 3) * sizeof(float));
    return v;
}

typedef float Float8 __attribute__((vector_size(32)));
typedef int Int8 __attribute__((vector_size(32)));
typedef unsigned char Byte8 __attribute__((vector_size(8)));

// applyLutToPixel's interpolation and mix, term for term, for two pixels at a time: the three
// channels of each side by side, so that each lattice corner is one load instead of three
// lookups.
__attribute__((target_clones("avx2", "default")))
void lutPixels(const float *values, int count, const int (*lo)[256], const int (*step)[256],
               const float *fraction, float o, float keep, uchar *px, int width)
{
    const Float8 zero = {};
    const Float8 top = {255.f, 255.f, 255.f, 255.f, 255.f, 255.f, 255.f, 255.f};
    // An odd last pixel goes with itself.
    for (int x = 0; x < width; x += 2) {
        uchar *qa = px + 3 * x;
        uchar *qb = x + 1 < width ? qa + 3 : qa;
        const int ra = qa[0], ga = qa[1], ba = qa[2];
        const int rb = qb[0], gb = qb[1], bb = qb[2];
        int oa[8], ob[8];
        for (int k = 0; k < 2; ++k) {
            int *off = k ? ob : oa;
            const int r = k ? rb : ra, g = k ? gb : ga, b = k ? bb : ba;
            // Bit 0 of the index takes the upper point along red, bit 1 along green and bit 2
            // along blue, so off[5] is upper in red and blue but lower in green. The interpolation
            // below relies on this numbering.
            off[0] = lo[0][r] + lo[1][g] + lo[2][b];
            off[1] = off[0] + step[0][r];
            off[2] = off[0] + step[1][g];
            off[3] = off[1] + step[1][g];
            off[4] = off[0] + step[2][b];
            off[5] = off[1] + step[2][b];
            off[6] = off[2] + step[2][b];
            off[7] = off[3] + step[2][b];
        }
        // Each corner of both pixels, in lanes 0..2 and 4..6. The upper corner is the farthest
        // into the table.
        Float8 v[8];
        const bool inside = oa[7] + 4 <= count && ob[7] + 4 <= count;
        for (int c = 0; c < 8; ++c) {
            const Float4 a = inside ? corner(values, oa[c]) : lastCorner(values, oa[c], count);
            const Float4 b = inside ? corner(values, ob[c]) : lastCorner(values, ob[c], count);
            v[c] = __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
        }
        const float fa[3] = {fraction[ra], fraction[ga], fraction[ba]};
        const float fb[3] = {fraction[rb], fraction[gb], fraction[bb]};
        const Float8 f0 = {fa[0], fa[0], fa[0], fa[0], fb[0], fb[0], fb[0], fb[0]};
        const Float8 f1 = {fa[1], fa[1], fa[1], fa[1], fb[1], fb[1], fb[1], fb[1]};
        const Float8 f2 = {fa[2], fa[2], fa[2], fa[2], fb[2], fb[2], fb[2], fb[2]};
        const Float8 g0 = 1.f - f0, g1 = 1.f - f1, g2 = 1.f - f2;
        const Float8 t = g2 * (g1 * (g0 * v[0] + f0 * v[1]) + f1 * (g0 * v[2] + f0 * v[3]))
                         + f2 * (g1 * (g0 * v[4] + f0 * v[5]) + f1 * (g0 * v[6] + f0 * v[7]));
        // A NaN from a damaged table reads as 0; within 0..255 the value is truncated.
        Float8 l = 255.f * t;
        l = l > zero ? l : zero;
        l = l > top ? top : l;
        // The table value loses its fraction before the mix, which can change the byte. At opacity
        // 80, a pixel of 100 and a table value of 201.9 give 201 * 0.8 + 100 * 0.2 = 180.8, so
        // 180; mixing 201.9 itself would give 181.
        l = __builtin_convertvector(__builtin_convertvector(l, Int8), Float8);
        const Int8 pi = {ra, ga, ba, 0, rb, gb, bb, 0};
        const Float8 p = __builtin_convertvector(pi, Float8);
        const Int8 out = __builtin_convertvector(p * keep + l * o, Int8);
        const Byte8 bytes = __builtin_convertvector(out, Byte8);
        qb[0] = bytes[4];
        qb[1] = bytes[5];
        qb[2] = bytes[6];
        qa[0] = bytes[0];
        qa[1] = bytes[1];
        qa[2] = bytes[2];
    }
}

} // namespace

// Changes the row in place. At opacity 0 each byte comes back as it was, since the table value is
// limited to a finite number before it is multiplied by 0.
void LutKernel::applyRow(uchar *px, int width) const
{
    const float o = m_opacity;
    lutPixels(m_values, m_valueCount, m_lo, m_step, m_f, o, 1.f - o, px, width);
}

// ---------------------------------------------------------------------------------------------

const HslTables &HslTables::instance()
{
    static const HslTables tables;
    return tables;
}

HslTables::HslTables()
    : m_sl(256 * 256, 0)
{
    for (int i = 0; i < 256; ++i) {
        m_unit[i] = i / 255.0f;
        const float lf = i / 255.0f;
        m_keep[i] = 1.0f - std::fabs(2.0f * lf - 1.0f);
    }
    for (int h = 0; h < 360; ++h) {
        const float h6 = h / 360.0f * 6.0f;
        // Hue 120 gives h6 = 2, so red is 0, green 2 limited to 1 and blue 0; less 0.5 the weights
        // are -0.5, 0.5 and -0.5. With the half already taken off, the conversion only has to
        // scale a weight and add the lightness.
        m_weight[h][0] = std::min(std::max(std::fabs(h6 - 3.0f) - 1.0f, 0.0f), 1.0f) - 0.5f;
        m_weight[h][1] = std::min(std::max(2.0f - std::fabs(h6 - 2.0f), 0.0f), 1.0f) - 0.5f;
        m_weight[h][2] = std::min(std::max(2.0f - std::fabs(h6 - 4.0f), 0.0f), 1.0f) - 0.5f;
        m_weight[h][3] = 0.0f;
    }
    // rgbToHsl's saturation and lightness of any pixel are those of its largest and smallest byte.
    for (int mx = 0; mx < 256; ++mx)
        for (int mn = 0; mn <= mx; ++mn) {
            const uchar rgb[3] = {uchar(mx), uchar(mn), uchar(mn)};
            int h, s, l;
            rgbToHsl(rgb, h, s, l);
            Q_ASSERT(s >= 0 && s < 65536 && l >= 0 && l < 65536);
            m_sl[std::size_t(mx) * 256 + std::size_t(mn)] = s | (l << 16);
        }
}

namespace {

// rgbToHsl over a chunk: the hue computed with rgbToHsl's branches as selects, operand for
// operand, saturation and lightness from the tables of the largest and smallest byte.
__attribute__((target_clones("avx2", "default")))
void hslOfChunk(const int *ri, const int *gi, const int *bi, const int *slTable, int n, int *h,
                int *s, int *l)
{
#pragma omp simd
    // The first selects order green and blue, the next set red against the larger of them, which
    // leaves the maximum in q1 and the hue's offset in q3. Pure blue (0, 0, 255) ends with q2 = q4
    // = 0, q3 = 2/3 and c = 1, so its hue is 240.
    for (int i = 0; i < n; ++i) {
        const float r = ri[i] / 255.0f;
        const float g = gi[i] / 255.0f;
        const float b = bi[i] / 255.0f;
        const bool gb = g < b;
        const float p1 = gb ? b : g;
        const float p2 = gb ? g : b;
        const float p3 = gb ? -1.0f : 0.0f;
        const float p4 = gb ? 2.0f / 3.0f : -1.0f / 3.0f;
        const bool rp = r < p1;
        const float q1 = rp ? p1 : r;
        const float q2 = p2;
        const float q3 = rp ? p4 : p3;
        const float q4 = rp ? r : p1;
        const float c = q1 - (q2 < q4 ? q2 : q4);
        // The 1e-10 keeps a grey, whose c is 0, at 0 / 1e-10 = 0. As a double literal it also
        // moves the division into double precision; a float there could round differently from
        // toHsl.
        const float hue = float(std::fabs((q4 - q2) / (6.0f * c + 1e-10) + q3));
        h[i] = int(hue * 360.0f);
        const int mx = std::max(ri[i], std::max(gi[i], bi[i]));
        const int mn = std::min(ri[i], std::min(gi[i], bi[i]));
        const int sl = slTable[mx * 256 + mn];
        s[i] = sl & 0xffff;
        l[i] = sl >> 16;
    }
}

// hslToRgb over a chunk of hues 0..359 and saturations and lightnesses 0..255, each term as
// hslToRgb (and the tables) compute it.
__attribute__((target_clones("avx2", "default"), optimize("no-trapping-math")))
void rgbOfChunk(const int *h, const int *s, const int *l, int n, int (*out)[64])
{
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const float h6 = h[i] / 360.0f * 6.0f;
        const float lf = l[i] / 255.0f;
        const float c = (1.0f - __builtin_fabsf(2.0f * lf - 1.0f)) * float(s[i]) / 255.0f;
        // These are the weights the HslTables constructor stores, worked out again for each pixel;
        // a change to the formula has to be made in both places, or toRgb and toRgbChunk part
        // ways.
        const float a[3] = {__builtin_fabsf(h6 - 3.0f) - 1.0f, 2.0f - __builtin_fabsf(h6 - 2.0f),
                            2.0f - __builtin_fabsf(h6 - 4.0f)};
        for (int k = 0; k < 3; ++k) {
            float w = a[k] < 0.0f ? 0.0f : a[k];
            w = 1.0f < w ? 1.0f : w;
            w = w - 0.5f;
            float v = (w * c + lf) * 255.0f;
            // truncByte: NaN and negatives give 0.
            v = v > 0.0f ? v : 0.0f;
            v = v >= 255.0f ? 255.0f : v;
            out[k][i] = int(v);
        }
    }
}

} // namespace

void HslTables::toHslChunk(const PixelChunk &ch, int n, int *h, int *s, int *l) const
{
    hslOfChunk(ch.c[0], ch.c[1], ch.c[2], m_sl.data(), n, h, s, l);
}

void HslTables::toRgbChunk(const int *h, const int *s, const int *l, int n, PixelChunk &ch) const
{
    rgbOfChunk(h, s, l, n, ch.c);
}

// ---------------------------------------------------------------------------------------------

void PixelChunk::load(const uchar *px, int n)
{
    // n may be at most Size. Places from n on keep what they held.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            c[k][i] = px[3 * i + k];
}

// The cast keeps the low eight bits without clamping, so a value of 256 would be stored as 0; the
// stages must have limited their results before this.
void PixelChunk::store(uchar *px, int n) const
{
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            px[3 * i + k] = uchar(c[k][i]);
}

namespace {

constexpr int kChunk = PixelChunk::Size;
using Channels = PixelChunk;

// PixelMath::truncByte without branches: NaN and negatives give 0.
inline int truncByteSelect(float v)
{
    // The test is v > 0 because that is false for NaN; a test for v < 0 would let NaN through to
    // the int conversion, whose result is undefined.
    v = v > 0.0f ? v : 0.0f;
    v = v >= 255.0f ? 255.0f : v;
    return int(v);
}

// Mixes the matrix result with the original by w, which is 0 at a mean of one half and 1 at black
// and white: a mean of 0.75 gives e = 0.5 and w = 0.25. Adding fma to the clone's targets could
// change bytes, as a fused multiply-add rounds once where separate operations round twice.
__attribute__((target_clones("avx2", "default")))
void whiteBalanceChunk(const float *m, Channels &ch, int n)
{
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const int p0 = ch.c[0][i], p1 = ch.c[1][i], p2 = ch.c[2][i];
        const float r = p0 / 255.0f;
        const float g = p1 / 255.0f;
        const float b = p2 / 255.0f;
        const float adapted[3] = {m[0] * r + m[1] * g + m[2] * b,
                                  m[3] * r + m[4] * g + m[5] * b,
                                  m[6] * r + m[7] * g + m[8] * b};
        const float mean = (p0 + p1 + p2) / 3.0f / 255.0f;
        const float e = 2.0f * std::fabs(mean - 0.5f);
        const float w = e * e;
        const bool black = (p0 | p1 | p2) == 0;
        const int p[3] = {p0, p1, p2};
        for (int k = 0; k < 3; ++k) {
            const int v = truncByteSelect(p[k] * w + adapted[k] * (1.0f - w) * 255.0f);
            ch.c[k][i] = black ? p[k] : v;
        }
    }
}

// A positive amount moves pixels toward white: k = 0.25 turns 100 into 63.75 + 75, cut to 138.
// Otherwise f is the part of the brightness taken away, less g for pixels brighter than the
// threshold. With amount -0.5, factor 1, threshold 0.5 and highlights 50, a mean of 0.75 gives g =
// 0.25, so f is 0.25 instead of 0.5.
__attribute__((target_clones("avx2", "default")))
void vignetteChunk(const VignetteParams &v, const float *factor, Channels &ch, int n)
{
    if (v.amount > 0.0f) {
#pragma omp simd
        for (int i = 0; i < n; ++i) {
            const float k = v.amount * factor[i];
            for (int c = 0; c < 3; ++c)
                ch.c[c][i] = truncByteSelect(k * 255.0f + (1.0f - k) * ch.c[c][i]);
        }
        return;
    }
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const int p0 = ch.c[0][i], p1 = ch.c[1][i], p2 = ch.c[2][i];
        float g = (p0 + p1 + p2) / 3.0f / 255.0f - v.threshold;
        g = (g < 0.0f ? 0.0f : g) / (1.0f - v.threshold) * v.highlights / 100.0f;
        const float f = -v.amount * factor[i] - g;
        const int p[3] = {p0, p1, p2};
        for (int c = 0; c < 3; ++c) {
            const int darker = truncByteSelect(p[c] * (1.0f - f));
            // f < 0 leaves the pixel, f > 1 makes it black.
            ch.c[c][i] = f < 0.0f ? p[c] : (f > 1.0f ? 0 : darker);
        }
    }
}

__attribute__((always_inline)) inline float rampSelect(float a, float b, float v)
{
    float t = (v - a) / (b - a);
    t = v > b ? 1.0f : t;
    return v < a ? 0.0f : t;
}

// Strength t blends the dark, gray and light settings by brightness, with shares that sum to 1: gr
// = 0.5 takes gray alone, gr = 0.3 half dark and half gray. The no-trapping-math option lets GCC
// compute both sides of a select without regard to floating-point exceptions, which helps it form
// vector code.
__attribute__((target_clones("avx2", "default"), optimize("no-trapping-math")))
void grainChunk(const GrainParams &g, const float *values, Channels &ch, int n)
{
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const float gr = (ch.c[0][i] + ch.c[1][i] + ch.c[2][i]) / 768.0f;
        const float low = rampSelect(0.2f, 0.4f, gr);
        const float high = rampSelect(0.6f, 0.8f, gr);
        float t = (1.0f - low) * g.dark + low * (1.0f - high) * g.gray + high * g.light;
        t = t < 0.0f ? 0.0f : t;
        t = 1.0f < t ? 1.0f : t;
        // A value of 0.1 at strength 0.5 gives 12.75, cut to 12 and added to all three channels
        // alike.
        const float dv = values[i] * t * 255.0f;
        // applyGrain's clamped truncation: ±512 beyond, 0 for NaN.
        float clamped = dv <= -512.0f ? -512.0f : dv;
        clamped = dv >= 512.0f ? 512.0f : clamped;
        clamped = clamped == clamped ? clamped : 0.0f;
        const int d = int(clamped);
        for (int c = 0; c < 3; ++c) {
            int v = ch.c[c][i] + d;
            v = v < 0 ? 0 : v;
            ch.c[c][i] = v > 255 ? 255 : v;
        }
    }
}

} // namespace


namespace {

using PixelSteps::truncIntFlat;

// v0 is negative here, so bytes move toward the mean. With v0 = -0.5, (200, 100, 60) has the mean
// 120 and becomes (160, 110, 90).
__attribute__((target_clones("avx2", "default")))
void vibranceDullChunk(float v0, Channels &ch, int n)
{
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const int p[3] = {ch.c[0][i], ch.c[1][i], ch.c[2][i]};
        const int gray = (p[0] + p[1] + p[2]) / 3;
        for (int c = 0; c < 3; ++c)
            ch.c[c][i] = truncByteSelect(float(p[c]) - float(gray - p[c]) * v0);
    }
}

// vibrancePixel's raising side with its turns as selects: every side is computed (a division
// whose result is not taken gets a harmless divisor) and the pixel's own is kept.
__attribute__((target_clones("avx2", "default"), optimize("no-trapping-math")))
void vibranceRaiseChunk(float v0, Channels &ch, int n)
{
    using PixelSteps::wrapAdd;
    using PixelSteps::wrapSub;
    // Three short loops rather than one long one: the step is a long chain of dependent
    // divisions, and short loops let the processor overlap the chains of several iterations.
    alignas(32) int c1[3][kChunk];
    // The first two loops leave ch untouched, because the last one reads the original bytes again
    // to recognise greys. In between, c1 holds the stretched colour and c2 the same colour scaled
    // back to the earlier mean.
    alignas(32) int grays[kChunk];
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const int p[3] = {ch.c[0][i], ch.c[1][i], ch.c[2][i]};
        grays[i] = (p[0] + p[1] + p[2]) / 3;
        const int mx = std::max(p[0], std::max(p[1], p[2]));
        const int mn = std::min(p[0], std::min(p[1], p[2]));
        // Where red is the largest, ties included, the strength falls to between 0.3 and 0.6 of
        // v0, depending on how far green and blue differ. (200, 100, 60) gives t = 40 / 140 =
        // 0.286 and so 0.386 of v0.
        const bool red = p[0] == mx && mx != mn;
        const float t = __builtin_fabsf(float(p[1] - p[2]) / float(red ? p[0] - mn : 1));
        const float vRed = (1.0f + (1.0f < t ? 1.0f : t)) * v0 * 0.3f;
        const float v = red ? vRed : v0;
        const float a = float(mx - mn) / 255.0f;
        const float s1 = v * (2.0f - a);
        const float s2 = 1.0f + s1 * (1.0f - a);
        for (int c = 0; c < 3; ++c)
            c1[c][i] = truncIntFlat(float(p[c]) * s2 - float(mn) * s1);
    }
    alignas(32) int c2[3][kChunk];
    alignas(32) int gray2s[kChunk];
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const int gray2 = wrapAdd(wrapAdd(c1[0][i], c1[1][i]), c1[2][i]) / 3;
        gray2s[i] = gray2;
        // A mean that went from 120 to 117 multiplies each channel by 120 / 117. The divisor 1 for
        // a zero mean only avoids dividing by 0; the last loop then writes black unless the pixel
        // was grey.
        const float gray2f = float(gray2 == 0 ? 1 : gray2);
        for (int c = 0; c < 3; ++c)
            c2[c][i] = truncIntFlat(float(c1[c][i]) * float(grays[i]) / gray2f);
    }
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const int p[3] = {ch.c[0][i], ch.c[1][i], ch.c[2][i]};
        const bool grey = p[0] == p[1] && p[1] == p[2];
        const int gray2 = gray2s[i];
        const bool black = gray2 == 0;
        const int m01 = c2[0][i] > c2[1][i] ? c2[0][i] : c2[1][i];
        const int m = m01 > c2[2][i] ? m01 : c2[2][i];
        const bool over = m > 255;
        // Channels are drawn toward gray2 until the largest is 255, which keeps the proportions of
        // their distances from it. With gray2 = 117 and m = 300, 300 becomes 255 and 208 becomes
        // 91 * 138 / 183 + 117 = 185.6.
        const float spanf = float(over ? wrapSub(m, gray2) : 1);
        for (int c = 0; c < 3; ++c) {
            const int squeezed = truncIntFlat(float(wrapSub(c2[c][i], gray2))
                                                  * float(255 - gray2) / spanf
                                              + float(gray2));
            int c3 = over ? squeezed : c2[c][i];
            c3 = c3 < 0 ? 0 : (c3 > 255 ? 255 : c3);
            c3 = black ? 0 : c3;
            ch.c[c][i] = grey ? p[c] : c3;
        }
    }
}

// The vibrance mask: 255 keeps the bytes from before the step.
__attribute__((target_clones("avx2", "default")))
void maskBlendChunk(const float *m, const Channels &before, Channels &ch, int n)
{
#pragma omp simd
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            ch.c[c][i] = truncByteSelect(float(ch.c[c][i]) * (1.0f - m[i])
                                         + float(before.c[c][i]) * m[i]);
}

// Stages with no vector form of their own: table lookups.
__attribute__((target_clones("avx2", "default")))
void tintChunk(const int *delta, Channels &ch, int n)
{
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        // The pixel's mean picks the delta and is taken before green changes. For (90, 120, 60)
        // the mean is 90, and a delta of 10 there lowers green to 110.
        const int v = ch.c[1][i] - delta[(ch.c[0][i] + ch.c[1][i] + ch.c[2][i]) / 3];
        ch.c[1][i] = v < 0 ? 0 : (v > 255 ? 255 : v);
    }
}

__attribute__((target_clones("avx2", "default")))
void tablesChunk(const uchar (*table)[256], Channels &ch, int n)
{
#pragma omp simd
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            ch.c[k][i] = table[k][ch.c[k][i]];
}

__attribute__((target_clones("avx2", "default")))
void greyChunk(const float (*weight)[256], Channels &ch, int n)
{
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        // The sum is limited before it is cut to an int, so weights adding up to more than 255
        // give 255.
        const int grey = truncByteSelect(weight[0][ch.c[0][i]] + weight[1][ch.c[1][i]]
                                         + weight[2][ch.c[2][i]]);
        ch.c[0][i] = ch.c[1][i] = ch.c[2][i] = grey;
    }
}

} // namespace

namespace ChunkStages {

void whiteBalance(const WhiteBalanceAdaptation &adaptation, PixelChunk &ch, int n)
{
    if (adaptation.valid)
        whiteBalanceChunk(adaptation.m, ch, n);
}

void tint(const int *delta, PixelChunk &ch, int n)
{
    tintChunk(delta, ch, n);
}

void tables(const uchar (*table)[256], PixelChunk &ch, int n)
{
    tablesChunk(table, ch, n);
}

// A v0 of zero takes the raising side. The kernels overwrite ch, so the mask blend needs a copy
// from before them; without a mask the copy is neither filled nor read.
void vibrance(float v0, PixelChunk &ch, int n, const float *mask)
{
    PixelChunk before;
    if (mask)
        before = ch;
    if (v0 < 0.0f)
        vibranceDullChunk(v0, ch, n);
    else
        vibranceRaiseChunk(v0, ch, n);
    if (mask)
        maskBlendChunk(mask, before, ch, n);
}

void grey(const float (*weight)[256], PixelChunk &ch, int n)
{
    greyChunk(weight, ch, n);
}

void vignette(const VignetteParams &v, const float *factor, PixelChunk &ch, int n)
{
    vignetteChunk(v, factor, ch, n);
}

// As in the other stages, n is at most PixelChunk::Size. The array is read by the pixel's place in
// the chunk, so the caller moves it on together with the row position.
void grain(const GrainParams &g, const float *values, PixelChunk &ch, int n)
{
    grainChunk(g, values, ch, n);
}

} // namespace ChunkStages
