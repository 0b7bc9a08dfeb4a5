/*
 * Applies two effects to three-byte pixels in place: a vignette that lightens or darkens by
 * position, and grain added as noise. vignetteParams turns settings into shape terms,
 * vignetteFactor turns a position into a strength from 0 to 1, and applyVignette mixes that into
 * the pixel. For grain, a point is scaled, rotated and looked up in two octaves of hashed gradient
 * noise, and applyGrain adds the result weighted by the pixel's brightness. grainValue works point
 * by point and grainRow in chunks with the same arithmetic, so a change to one has to be repeated
 * in the other.
 */
#include "render/vignettegrain.h"

#include "render/avx2choice.h"
#include "render/pixelmath.h"

#include <algorithm>
#include <cmath>

using PixelMath::clampByte;
using PixelMath::truncByte;

VignetteParams vignetteParams(int amount, int midpoint, int roundness, int feather, int highlights,
                              float h, float s, float threshold, float aspect)
{
    VignetteParams v;
    v.amount = amount / 100.0f;
    // In the unit of dist in vignetteFactor, a radius times 10: midpoint 0 gives 6 and 75 gives
    // 11, the radii 0.6 and 1.1.
    v.midpoint = (midpoint / 150.0f + 0.6f) * 10.0f;
    // Slope of the falloff: feather 0 gives a steep 24 and 99 a soft 0.24. The + 1 keeps feather 0
    // from dividing by zero.
    v.feather = 2.4f / float(feather + 1) * 10.0f;
    v.roundness = roundness / 100.0f;
    v.highlights = float(highlights);
    v.h = h;
    v.s = s;
    v.threshold = threshold;
    v.aspect = aspect;
    // The shape terms once per render rather than at every pixel.
    const float rnd = v.roundness;
    if (rnd > 0.0f) {
        // Blends from 1 to the aspect: aspect 1.5 at roundness 0.5 gives 1.25, which divides y,
        // and a factor of about 1.13 for both axes.
        const float a = aspect * rnd + (1.0f - rnd);
        v.roundBlend = a;
        v.roundNorm = std::sqrt(a * a + 1.0f) / 1.4142f;
    } else if (rnd < 0.0f) {
        // The squared-off shape: both distances shrink by r, the one along the frame's longer
        // side less by the slack its aspect already gives it.
        const float r = -rnd * 0.8f;
        const float slack = aspect > 1.0f ? (1.0f - 1.0f / aspect) * 0.5f : (1.0f - aspect) * 0.5f;
        // At aspect 1.5 the slack is 0.167. Roundness -0.5 gives r 0.4, so o is 0.233 and the
        // scale 1.304; roundness -0.1 gives r 0.08 and a negative o, which leaves that axis
        // unshrunk.
        const float o = r - slack;
        v.squareShrink = r;
        if (o < 0.0f) {
            v.squareSlack = 0.0f;
            v.squareScale = 1.0f;
        } else {
            v.squareSlack = o;
            v.squareScale = 1.0f / (1.0f - o);
        }
    }
    return v;
}

namespace {

// Cuts the middle of each axis to 0 and stretches the rest so that 1 stays 1: with slack 0.233, a
// distance of 0.233 gives 0 and 1 gives 0.767 * 1.304 = 1. Down to roundness -1 the shrink is at
// most 0.8, so the divisor stays at 0.2 or more.
inline void squareUp(const VignetteParams &v, float &withSlack, float &other)
{
    withSlack = std::max(withSlack - v.squareSlack, 0.0f) * v.squareScale;
    other = std::max(other - v.squareShrink, 0.0f) / (1.0f - v.squareShrink);
}

} // namespace

float vignetteFactor(const VignetteParams &v, float x, float y)
{
    const float rnd = v.roundness;
    if (rnd > 0.0f) {
        y = y / v.roundBlend;
        x = x * v.roundNorm;
        y = y * v.roundNorm;
    } else if (rnd < 0.0f) {
        // squareUp subtracts and stops at 0, so it needs unsigned distances; signed ones would
        // flatten the whole negative half to 0.
        x = std::fabs(x);
        y = std::fabs(y);
        if (v.aspect > 1.0f)
            squareUp(v, y, x);
        else
            squareUp(v, x, y);
    }

    const float dist = std::sqrt(x * x + y * y) * 10.0f;
    // At dist equal to midpoint the arctangent is 0 and the result is h; s scales a swing of less
    // than pi/2 to either side.
    const float val = std::atan(v.feather * (dist - v.midpoint)) * v.s + v.h;
    return std::min(std::max(val, 0.0f), 1.0f);
}

void vignettePixel(const VignetteParams &v, uchar *pixel, float x, float y)
{
    applyVignette(v, pixel, vignetteFactor(v, x, y));
}

void applyVignette(const VignetteParams &v, uchar *pixel, float res)
{
    if (v.amount > 0.0f) {
        // Mixes towards 255: amount 0.5 with res 0.8 gives k 0.4, so a channel of 100 becomes 102
        // + 60 = 162.
        const float k = v.amount * res;
        for (int c = 0; c < 3; ++c)
            pixel[c] = truncByte(k * 255.0f + (1.0f - k) * pixel[c]);
        return;
    }
    // The highlight share g works against the darkening. With threshold 0.5 and highlights 50, a
    // gray of 204 (0.8) gives g = 0.3 / 0.5 * 0.5 = 0.3; amount -0.5 at res 0.8 then leaves f =
    // 0.4 - 0.3 = 0.1, and 204 drops to 183.6 before truncation.
    float g = (pixel[0] + pixel[1] + pixel[2]) / 3.0f / 255.0f - v.threshold;
    g = std::max(g, 0.0f) / (1.0f - v.threshold) * v.highlights / 100.0f;
    const float f = -v.amount * res - g;
    // Here the highlight share outweighs the darkening; going on would multiply by more than 1 and
    // brighten the pixel.
    if (f < 0.0f)
        return;
    if (f > 1.0f) {
        pixel[0] = pixel[1] = pixel[2] = 0;
        return;
    }
    for (int c = 0; c < 3; ++c)
        pixel[c] = truncByte(pixel[c] * (1.0f - f));
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr float kCos = 0.1452804f;   // cos(1.425)
constexpr float kSin = 0.98939049f;  // sin(1.425)

inline float fract(float v)
{
    // floor keeps negative input positive: -0.25 gives 0.75, where cutting towards zero would give
    // -0.25.
    return v - std::floor(v);
}

inline void latticeGradient(float tx, float ty, float seedFactor, float &gx, float &gy)
{
    // The large factor turns a last-bit difference of a sine near 1 (about 6e-8) into about 0.003
    // of z, so reordering this arithmetic visibly changes the gradients.
    const float z = std::sin(12.9898f * tx + 78.233f * ty) * 43758.5453f * seedFactor;
    // Maps the fraction's 0..1 to -5..3, centred on -1 rather than 0.
    gx = (fract(z) * 2.0f - 1.0f) * 4.0f - 1.0f;
    gy = (fract(z * 1.2154f) * 2.0f - 1.0f) * 4.0f - 1.0f;
}

// The four corner gradients of one lattice cell, kept while consecutive points stay in the cell.
struct Cell {
    float flx = 0.0f, fly = 0.0f;
    float g[8];
    bool valid = false;

    void update(float fx, float fy, float seedFactor)
    {
        // valid forces the first hash, since the initial zeros would otherwise match cell (0, 0).
        // The seed is not compared, so one Cell serves a single seed.
        if (valid && fx == flx && fy == fly)
            return;
        flx = fx;
        fly = fy;
        valid = true;
        const float ix = kGrainOne * fx + kGrainOneHalf;
        const float iy = kGrainOne * fy + kGrainOneHalf;
        latticeGradient(ix, iy, seedFactor, g[0], g[1]);
        latticeGradient(ix + kGrainOne, iy, seedFactor, g[2], g[3]);
        latticeGradient(ix, iy + kGrainOne, seedFactor, g[4], g[5]);
        latticeGradient(ix + kGrainOne, iy + kGrainOne, seedFactor, g[6], g[7]);
    }
};

// Takes the dot product of each corner's gradient with the offset from that corner, then blends
// linearly, first in x and then in y. At a lattice point both offsets are 0, so the noise there is
// 0.
inline float noiseInCell(Cell &cell, float px, float py, float seedFactor)
{
    const float flx = std::floor(px);
    const float fly = std::floor(py);
    cell.update(flx, fly, seedFactor);
    const float fx = px - flx;
    const float fy = py - fly;
    const float *g = cell.g;
    const float c00 = g[0] * fx + g[1] * fy;
    const float c10 = g[2] * (fx - 1.0f) + g[3] * fy;
    const float c01 = g[4] * fx + g[5] * (fy - 1.0f);
    const float c11 = g[6] * (fx - 1.0f) + g[7] * (fy - 1.0f);
    const float a = c00 + (c10 - c00) * fx;
    const float b = c01 + (c11 - c01) * fx;
    return a + (b - a) * fy;
}

inline float shapeOctave(float n)
{
    // pow of a negative base with exponent 1.5 is NaN, so the sign is handled apart: 0.25 gives
    // 0.125 and -0.25 gives -0.125.
    return n >= 0.0f ? std::pow(n, 1.5f) : -std::pow(-n, 1.5f);
}

inline float grainValueCached(const GrainParams &g, float fx, float fy, Cell cells[2])
{
    const float seedFactor = g.seed * 0.1f + 1.0f;
    const float gx = fx * g.scale;
    const float gy = fy * g.aspect * g.scale;
    // Multiplying by the aspect here and dividing it out of u below makes the turn a true rotation
    // about (0.5, 0.5) in scaled coordinates.
    const float X = (2.0f * gx - 1.0f) * g.aspect;
    const float Y = 2.0f * gy - 1.0f;
    const float u = (X * kCos - Y * kSin) / g.aspect * 0.5f + 0.5f;
    const float w = (Y * kCos + X * kSin) * 0.5f + 0.5f;

    float m = 1.0f;
    float q = 1.0f;
    float sum = 0.0f;
    for (int octave = 0; octave < 2; ++octave) {
        // The second octave samples at twice the coordinates and half the weight. Each has its own
        // cell, as the two would otherwise keep evicting each other.
        const float n = shapeOctave(noiseInCell(cells[octave], u * m, w * m, seedFactor));
        // The 0.01 is a small lift: with zero noise the sum is 0.01 + 0.005 = 0.015.
        sum = sum + (n + 0.01f) * q;
        m = 2.0f * m;
        q = q / 2.0f;
    }
    return sum * g.amount;
}

inline float ramp(float a, float b, float v)
{
    if (v < a)
        return 0.0f;
    if (v > b)
        return 1.0f;
    return (v - a) / (b - a);
}

} // namespace

float grainNoise(float px, float py, float seed)
{
    Cell cell;
    return noiseInCell(cell, px, py, seed * 0.1f + 1.0f);
}

float grainValue(const GrainParams &g, float fx, float fy)
{
    // Fresh cells mean eight corner hashes per call; grainRow keeps its cells along the row
    // instead.
    Cell cells[2];
    return grainValueCached(g, fx, fy, cells);
}

namespace {

// The four corners of the last lattice cell of one octave along a row. A step to a neighbouring
// cell shares corners with the last one; their gradients are taken over instead of hashed again.
// The corners are matched by their coordinates, so a taken-over gradient is the one the hash
// would give (+0 and -0 compare equal and hash alike; NaN never matches and is hashed).
struct RowCell {
    float flx = 0.0f, fly = 0.0f;
    float tx[4], ty[4];
    float g[8];
    bool valid = false;

    // Moving one cell to the right, new corners 0 and 2 normally match old corners 1 and 3, so two
    // hashes are needed instead of four. A corner whose coordinate rounds differently is simply
    // hashed again.
    void update(float fx, float fy, float seedFactor)
    {
        if (valid && fx == flx && fy == fly)
            return;
        const float ix = kGrainOne * fx + kGrainOneHalf;
        const float iy = kGrainOne * fy + kGrainOneHalf;
        // Corner order of Cell: (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1).
        const float nx[4] = {ix, ix + kGrainOne, ix, ix + kGrainOne};
        const float ny[4] = {iy, iy, iy + kGrainOne, iy + kGrainOne};
        // Collected apart from g, because writing in place could overwrite a gradient that a later
        // corner still takes over.
        float ng[8];
        for (int c = 0; c < 4; ++c) {
            int from = -1;
            // tx, ty and g hold nothing before the first update, so they must not be searched
            // until valid is set.
            if (valid)
                for (int o = 0; o < 4 && from < 0; ++o)
                    if (tx[o] == nx[c] && ty[o] == ny[c])
                        from = o;
            if (from >= 0) {
                ng[2 * c] = g[2 * from];
                ng[2 * c + 1] = g[2 * from + 1];
            } else {
                latticeGradient(nx[c], ny[c], seedFactor, ng[2 * c], ng[2 * c + 1]);
            }
        }
        for (int c = 0; c < 4; ++c) {
            tx[c] = nx[c];
            ty[c] = ny[c];
        }
        for (int c = 0; c < 8; ++c)
            g[c] = ng[c];
        flx = fx;
        fly = fy;
        valid = true;
    }
};

// A row of 64 floats is 256 bytes, a multiple of 32, so each inner array of GrainChunk is aligned
// too. A whole chunk is 6656 bytes on the stack.
constexpr int kGrainChunk = 64;

// One chunk of a row, octave by octave, laid out for the vector loops. The arithmetic is that of
// grainValueCached and noiseInCell, operand for operand.
struct GrainChunk {
    alignas(32) float px[2][kGrainChunk];
    alignas(32) float py[2][kGrainChunk];
    alignas(32) float flx[2][kGrainChunk];
    alignas(32) float fly[2][kGrainChunk];
    alignas(32) float g[2][8][kGrainChunk];
    alignas(32) float noise[2][kGrainChunk];
};

// The lattice coordinates of both octaves; Y is the row's rotated coordinate.
__attribute__((always_inline)) inline void grainCoordinates(const GrainParams &g, float Y,
                                                            const float *fx, GrainChunk &k, int n)
{
    const float scale = g.scale;
    const float aspect = g.aspect;
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const float gx = fx[i] * scale;
        const float X = (2.0f * gx - 1.0f) * aspect;
        const float u = (X * kCos - Y * kSin) / aspect * 0.5f + 0.5f;
        const float w = (Y * kCos + X * kSin) * 0.5f + 0.5f;
        float m = 1.0f;
        for (int octave = 0; octave < 2; ++octave) {
            const float px = u * m;
            const float py = w * m;
            k.px[octave][i] = px;
            k.py[octave][i] = py;
            m = 2.0f * m;
        }
    }
}

// The cell of each point and its corner gradients. The floors stay out of the vector loop: GCC
// vectorises floor only without -ftrapping-math, which this build keeps.
__attribute__((always_inline)) inline void grainCells(RowCell cells[2], float seedFactor,
                                                      GrainChunk &k, int n)
{
    for (int octave = 0; octave < 2; ++octave) {
        RowCell &cell = cells[octave];
        for (int i = 0; i < n; ++i) {
            const float flx = std::floor(k.px[octave][i]);
            const float fly = std::floor(k.py[octave][i]);
            k.flx[octave][i] = flx;
            k.fly[octave][i] = fly;
            // The gradients are copied out per point, so the vector loop can handle neighbours
            // from different cells together.
            cell.update(flx, fly, seedFactor);
            for (int c = 0; c < 8; ++c)
                k.g[octave][c][i] = cell.g[c];
        }
    }
}

// The gradient noise of both octaves from the cells' gradients.
__attribute__((always_inline)) inline void grainNoiseChunk(GrainChunk &k, int n)
{
    for (int octave = 0; octave < 2; ++octave) {
        const float *px = k.px[octave], *py = k.py[octave];
        const float *flx = k.flx[octave], *fly = k.fly[octave];
        const float(*g)[kGrainChunk] = k.g[octave];
        float *noise = k.noise[octave];
#pragma omp simd
        for (int i = 0; i < n; ++i) {
            const float fx = px[i] - flx[i];
            const float fy = py[i] - fly[i];
            const float c00 = g[0][i] * fx + g[1][i] * fy;
            const float c10 = g[2][i] * (fx - 1.0f) + g[3][i] * fy;
            const float c01 = g[4][i] * fx + g[5][i] * (fy - 1.0f);
            const float c11 = g[6][i] * (fx - 1.0f) + g[7][i] * (fy - 1.0f);
            const float a = c00 + (c10 - c00) * fx;
            const float b = c01 + (c11 - c01) * fx;
            noise[i] = a + (b - a) * fy;
        }
    }
}

// The three steps of a chunk built for AVX2 and for the baseline, chosen at run time.
__attribute__((target("avx2"))) void grainChunkAvx2(const GrainParams &g, float Y, const float *fx,
                                                    RowCell cells[2], float seedFactor,
                                                    GrainChunk &k, int n)
{
    // The steps are always inlined, so their bodies are compiled here for AVX2. The target adds
    // avx2 but not fma, so it brings in no fused multiply-add that would round differently from
    // the baseline.
    grainCoordinates(g, Y, fx, k, n);
    grainCells(cells, seedFactor, k, n);
    grainNoiseChunk(k, n);
}

void grainChunkBaseline(const GrainParams &g, float Y, const float *fx, RowCell cells[2],
                        float seedFactor, GrainChunk &k, int n)
{
    grainCoordinates(g, Y, fx, k, n);
    grainCells(cells, seedFactor, k, n);
    grainNoiseChunk(k, n);
}

// Shared by the whole file; grainRow asks it once per row, so one row never mixes the two builds.
Avx2Choice avx2Choice;

bool useAvx2()
{
    return avx2Choice.useAvx2();
}

} // namespace

void setGrainBaselineOnly(bool on)
{
    avx2Choice.setBaselineOnly(on);
}

void grainRow(const GrainParams &g, float fy, const float *fx, int n, float *values)
{
    const float seedFactor = g.seed * 0.1f + 1.0f;
    // gy and Y depend on fy alone and are formed once per row; after the rotation both lattice
    // coordinates still vary along it.
    const float gy = fy * g.aspect * g.scale;
    const float Y = 2.0f * gy - 1.0f;
    const bool avx2 = useAvx2();
    RowCell cells[2];
    GrainChunk k;
    // A row of 150 points runs as 64, 64 and 22. The cells carry over between chunks, so a chunk
    // border costs no extra hashes.
    for (int x0 = 0; x0 < n; x0 += kGrainChunk) {
        const int count = std::min(kGrainChunk, n - x0);
        if (avx2)
            grainChunkAvx2(g, Y, fx + x0, cells, seedFactor, k, count);
        else
            grainChunkBaseline(g, Y, fx + x0, cells, seedFactor, k, count);
        // powf has no vector form with the same results.
        for (int i = 0; i < count; ++i) {
            float q = 1.0f;
            float sum = 0.0f;
            for (int octave = 0; octave < 2; ++octave) {
                const float shaped = shapeOctave(k.noise[octave][i]);
                sum = sum + (shaped + 0.01f) * q;
                q = q / 2.0f;
            }
            values[x0 + i] = sum * g.amount;
        }
    }
}

void applyGrain(const GrainParams &g, uchar *pixel, float value)
{
    const float gr = (pixel[0] + pixel[1] + pixel[2]) / 768.0f;
    const float low = ramp(0.2f, 0.4f, gr);
    const float high = ramp(0.6f, 0.8f, gr);
    // The three weights add up to 1, since high leaves 0 only after low has reached 1. A gray of
    // 64 gives gr 0.25 and low 0.25, so t is 0.75 of dark plus 0.25 of gray.
    float t = (1.0f - low) * g.dark + low * (1.0f - high) * g.gray + high * g.light;
    t = std::min(std::max(t, 0.0f), 1.0f);
    // The limits come before the cast because converting a float outside int's range is undefined;
    // dv == dv fails only for NaN, which then adds 0. A value of 0.1 at t 0.5 gives 12.75, so each
    // channel gains 12.
    const float dv = value * t * 255.0f;
    // trunc toward zero; anything beyond ±255 saturates every channel anyway.
    const int d = dv >= 512.0f ? 512 : (dv <= -512.0f ? -512 : (dv == dv ? int(dv) : 0));
    for (int c = 0; c < 3; ++c)
        pixel[c] = clampByte(pixel[c] + d);
}

void grainPixel(const GrainParams &g, uchar *pixel, float fx, float fy)
{
    applyGrain(g, pixel, grainValue(g, fx, fy));
}
