#pragma once
// Row kernels of the colour bands: the same arithmetic as the per-pixel routines (applyLutToPixel,
// rgbToHsl / hslToRgb, PartialExposure::apply), with everything that depends on one byte or on
// the edit state alone taken out into tables built once per render. Every float operation keeps
// its operands and its order, so each byte comes out exactly as the per-pixel routine gives it.

#include "render/colorroutines.h"
#include "render/pixelmath.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <vector>

class LutPreset;

// The 3D LUT with its trilinear interpolation and opacity.
class LutKernel {
public:
    // False (and nothing to apply) when the record has no table.
    bool prepare(const LutPreset &lut);
    void applyRow(uchar *px, int width) const;

private:
    const float *m_values = nullptr;
    int m_valueCount = 0;
    float m_opacity = 0.0f;
    // Per byte: the table offset of the lower lattice point along each channel, the step to the
    // upper one, and the fraction toward it.
    int m_lo[3][256];
    int m_step[3][256];
    float m_f[256];
};

// Up to Size pixels of a row as three planes of ints, so that a run of stages converts the row
// once.
struct PixelChunk {
    static constexpr int Size = 64;
    alignas(32) int c[3][Size];

    void load(const uchar *px, int n);
    void store(uchar *px, int n) const;
};

// Integer HSL conversion of one pixel, the values exactly those of rgbToHsl and hslToRgb.
class HslTables {
public:
    // The process-wide tables (built on first use, thread-safe).
    static const HslTables &instance();

    inline void toHsl(const uchar *rgb, int &h, int &s, int &l) const;
    // h in 0..359, s and l in 0..255.
    inline void toRgb(int h, int s, int l, uchar *rgb) const;

    // The same for the n pixels of a chunk: the arithmetic runs over the pixels in vector
    // registers, without the data-dependent branches of the single-pixel form.
    void toHslChunk(const PixelChunk &ch, int n, int *h, int *s, int *l) const;
    void toRgbChunk(const int *h, const int *s, const int *l, int n, PixelChunk &ch) const;

private:
    HslTables();

    float m_unit[256];             // i / 255
    float m_keep[256];             // 1 - |2 l / 255 - 1|
    float m_weight[360][4];        // per hue: the red, green and blue weights of hslToRgb
    // Saturation (low 16 bits) and lightness (high 16 bits) for [largest byte * 256 + smallest
    // byte], one lookup for both.
    std::vector<int> m_sl;
};

inline void HslTables::toHsl(const uchar *rgb, int &h, int &s, int &l) const
{
    const int ri = rgb[0], gi = rgb[1], bi = rgb[2];
    const float r = m_unit[ri];
    const float g = m_unit[gi];
    const float b = m_unit[bi];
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
    const float hue = float(std::fabs((q4 - q2) / (6.0f * c + 1e-10) + q3));
    h = int(hue * 360.0f);
    // Saturation and lightness depend only on the largest and smallest byte.
    const int mx = ri > gi ? (ri > bi ? ri : bi) : (gi > bi ? gi : bi);
    const int mn = ri < gi ? (ri < bi ? ri : bi) : (gi < bi ? gi : bi);
    const std::size_t k = std::size_t(mx) * 256 + std::size_t(mn);
    s = m_sl[k] & 0xffff;
    l = m_sl[k] >> 16;
}

inline void HslTables::toRgb(int h, int s, int l, uchar *rgb) const
{
    const float lf = m_unit[l];
    const float c = m_keep[l] * float(s) / 255.0f;
    const float *w = m_weight[h];
    rgb[0] = PixelMath::truncByte((w[0] * c + lf) * 255.0f);
    rgb[1] = PixelMath::truncByte((w[1] * c + lf) * 255.0f);
    rgb[2] = PixelMath::truncByte((w[2] * c + lf) * 255.0f);
}

struct GrainParams;
struct VignetteParams;
struct WhiteBalanceAdaptation;

// Single-pixel stages over a chunk, each giving exactly the bytes of its per-pixel routine.
namespace ChunkStages {

// adaptWhiteBalancePixel; nothing for an invalid adaptation.
void whiteBalance(const WhiteBalanceAdaptation &adaptation, PixelChunk &ch, int n);
// PixelSteps::applyTint with its 256 deltas.
void tint(const int *delta, PixelChunk &ch, int n);
// A 256-entry table per channel.
void tables(const uchar (*table)[256], PixelChunk &ch, int n);
// PixelSteps::vibrancePixel, v0 = vibrance value / 100; with a mask (one value 0..1 per pixel),
// each byte then moves back toward its value before the step by that much.
void vibrance(float v0, PixelChunk &ch, int n, const float *mask = nullptr);
// Grey of each pixel as the truncated sum of the channels' weights.
void grey(const float (*weight)[256], PixelChunk &ch, int n);
// applyVignette with each pixel's factor.
void vignette(const VignetteParams &v, const float *factor, PixelChunk &ch, int n);
// applyGrain with each pixel's grain value.
void grain(const GrainParams &g, const float *values, PixelChunk &ch, int n);

} // namespace ChunkStages
