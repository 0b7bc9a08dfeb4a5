/*
 * Shifts hue, saturation and lightness, or mixes a black-and-white lightness, for pixels whose hue
 * falls in adjustable ranges. prepare turns the settings into weight tables per whole hue degree
 * and must run before any pixel is processed. applyRow then works through rows of HSL values in
 * chunks with vectorised loops, while correctPixel handles a single RGB pixel, converting it there
 * and back.
 */
#include "render/hueranges.h"

#include "presets/tonepresets.h"
#include "render/pixelsteps.h"

#include <algorithm>

void HueRanges::prepare(const HslPreset *hsl, const BwPreset *bw, int state)
{
    m_colour = state != 1;
    m_active = false;
    for (int i = 0; i < Count; ++i) {
        const HslPreset &r = hsl[i];
        hueMin[i] = r.position - r.range;
        hueMax[i] = r.position + r.range;
        // The soft edge can't be wider than the range itself: range 20 with smooth 30 uses 20.
        hueSmooth[i] = std::min(r.range, r.smooth);
        m_hue[i] = r.hue;
        m_saturation[i] = r.saturation;
        m_lightness[i] = r.lightness;
        m_bw[i] = bw[i].value;
        m_active = m_active || r.hue != 0 || r.saturation != 0 || r.lightness != 0
            || bw[i].value != 0;
    }
    // Without any adjustment the tables are not rebuilt; applyRow tests the same flag before it
    // reads them.
    if (!m_active)
        return;
    // The same weights are stored in two layouts, by hue and by range. The second gives applyRow
    // one contiguous table per range, indexed directly by hue.
    m_weights.resize(size_t(HueCount) * Count);
    m_rangesOf.resize(size_t(HueCount));
    m_weightsOfRange.resize(size_t(HueCount) * Count);
    for (int h = 0; h < HueCount; ++h) {
        unsigned bits = 0;
        for (int i = 0; i < Count; ++i) {
            const float w = hueRangeWeight(hueMin[i], hueMax[i], hueSmooth[i], h);
            m_weights[size_t(h) * Count + size_t(i)] = w;
            m_weightsOfRange[size_t(i) * HueCount + size_t(h)] = w;
            if (w != 0.0f)
                bits |= 1u << i;
        }
        // One bit per range in a single byte, which has room for at most eight ranges.
        m_rangesOf[size_t(h)] = uchar(bits);
    }
}

namespace {

// One range's step over a chunk; a pixel the range has no weight for keeps its values.
__attribute__((target_clones("avx2", "default")))
void colourRangeChunk(const float *weight, float hue, float saturation, float lightness,
                      const int *h0, const float *mask, int *h, int *s, int *l, int n)
{
    using PixelSteps::truncIntFlat;
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const float w = weight[h0[i]];
        const bool on = w != 0.0f;
        const int hn = truncIntFlat(float(h[i]) + hue * w);
        const int sn = truncIntFlat(float(s[i]) + saturation * w * mask[i]);
        const int ln = truncIntFlat(float(l[i]) + lightness * w * mask[i]);
        // Both outcomes are computed and one is selected, so the loop has no branch and can be
        // vectorised.
        h[i] = on ? hn : h[i];
        s[i] = on ? sn : s[i];
        l[i] = on ? ln : l[i];
    }
}

__attribute__((target_clones("avx2", "default")))
void greyRangeChunk(const float *weight, float mix, const int *h0, const float *mask, int *l,
                    int n)
{
    using PixelSteps::truncIntFlat;
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const float w = weight[h0[i]];
        const int ln = truncIntFlat(float(l[i]) + mix * w * 2.0f * mask[i]);
        l[i] = w != 0.0f ? ln : l[i];
    }
}

__attribute__((target_clones("avx2", "default")))
void maskChunk(const int *s, const int *l, int n, float *mask)
{
#pragma omp simd
    // The mask is near 1 for full saturation at middle lightness and 0 for grey, black and white,
    // so neutral pixels keep their saturation and lightness.
    for (int i = 0; i < n; ++i)
        mask[i] = (float(s[i]) / 255.0f) * (1.0f - std::fabs((float(l[i]) - 127.5f) / 127.5f));
}

} // namespace

void HueRanges::applyRow(int *h, int *s, int *l, int n) const
{
    if (!m_active)
        return;
    // Longer rows are cut up because the local arrays below hold RowChunk values.
    for (; n > RowChunk; n -= RowChunk, h += RowChunk, s += RowChunk, l += RowChunk)
        applyRow(h, s, l, RowChunk);
    int lo = 0, hi = 0;
#pragma omp simd reduction(min : lo) reduction(max : hi)
    for (int i = 0; i < n; ++i) {
        lo = std::min(lo, h[i]);
        hi = std::max(hi, h[i]);
    }
    // A hue outside the tables would read past their ends, so such a chunk goes pixel by pixel
    // through apply.
    if (lo < 0 || hi >= HueCount) {
        for (int i = 0; i < n; ++i)
            apply(h[i], s[i], l[i]);
        return;
    }
    // The weights follow the hue the pixel came with; the mask its first saturation and
    // lightness.
    alignas(32) int h0[RowChunk];
    alignas(32) float mask[RowChunk];
    // Only the ranges some pixel of the chunk falls in: the others leave every value.
    unsigned used = 0;
    for (int i = 0; i < n; ++i) {
        h0[i] = h[i];
        used |= m_rangesOf[size_t(h[i])];
    }
    if (!used)
        return;
    // The mask has to be ready before the first range changes saturation and lightness.
    maskChunk(s, l, n, mask);
    // Visits the set bits from the lowest up, clearing one each time: 0b10010 gives range 1, then
    // 4. Each range adds to the truncated result of the one before, so the order can affect the
    // outcome.
    for (unsigned ranges = used; ranges; ranges &= ranges - 1) {
        const int i = __builtin_ctz(ranges);
        const float *weight = &m_weightsOfRange[size_t(i) * HueCount];
        if (m_colour) {
            // Lowering saturation acts twice as strongly as raising it: -10 becomes -50, +10
            // becomes 25.
            const float k = m_saturation[i] < 0 ? 5.0f : 2.5f;
            colourRangeChunk(weight, float(m_hue[i]), k * float(m_saturation[i]),
                             float(m_lightness[i]), h0, mask, h, s, l, n);
        } else {
            greyRangeChunk(weight, float(m_bw[i]), h0, mask, l, n);
        }
    }
}

void HueRanges::correctPixel(uchar *rgb) const
{
    int h, s, l;
    rgbToHsl(rgb, h, s, l);
    const int h0 = h, s0 = s, l0 = l;
    apply(h, s, l);
    // The conversion there and back is not exact: a pixel no range moved keeps its bytes.
    if (h == h0 && s == s0 && l == l0)
        return;
    // The remainder keeps the sign in C++, so -30 stays -30 here and the next step makes it 330.
    h %= 360;
    if (h < 0)
        h += 360;
    hslToRgb(h, std::min(std::max(s, 0), 255), std::min(std::max(l, 0), 255), rgb);
}
