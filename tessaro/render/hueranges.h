#pragma once
// The hue-range step of the HSL correction: each of the eight hue ranges of an edit state shifts
// the hue and moves saturation and lightness of the pixels whose hue falls inside it (in black and
// white, only lightness, by the range's mix weight). Used by the colour bands and by the red-eye
// and sky stages of the render thread, so both correct a pixel the same way.

#include "render/colorroutines.h"
#include "render/pixelmath.h"

#include <QtGlobal>

#include <cmath>
#include <vector>

class BwPreset;
class HslPreset;

class HueRanges {
public:
    static constexpr int Count = 8;

    // Takes the values, range shapes and mix weights of eight records (pointers to eight entries)
    // and builds the range bounds: pos - range, pos + range, feather min(range, smooth).
    void prepare(const HslPreset *hsl, const BwPreset *bw, int state);

    // True when any hue, saturation or lightness value or any mix weight is not 0.
    bool isActive() const { return m_active; }

    // The step on values just converted by rgbToHsl; the results are neither wrapped nor clamped.
    inline void apply(int &h, int &s, int &l) const;

    // apply over n pixels, RowChunk at a time.
    static constexpr int RowChunk = 64;
    void applyRow(int *h, int *s, int *l, int n) const;

    // Converts one RGB pixel to HSL, applies the step and converts it back; a pixel the step
    // does not move is left as it is.
    void correctPixel(uchar *rgb) const;

    int hueMin[Count] = {};
    int hueMax[Count] = {};
    int hueSmooth[Count] = {};

private:
    static constexpr int HueCount = 361; // converted hues run 0..360

    int m_hue[Count] = {};
    int m_saturation[Count] = {};
    int m_lightness[Count] = {};
    int m_bw[Count] = {};
    bool m_colour = true;
    bool m_active = false;
    // Weight of each range for every converted hue, and a bit per range that has a weight there.
    std::vector<float> m_weights;
    std::vector<uchar> m_rangesOf;
    // The weights by range, HueCount per range.
    std::vector<float> m_weightsOfRange;
};

inline void HueRanges::apply(int &h, int &s, int &l) const
{
    using PixelMath::truncInt;
    if (!m_active)
        return;
    const float mask = (float(s) / 255.0f) * (1.0f - std::fabs((float(l) - 127.5f) / 127.5f));
    float direct[Count];
    const float *w;
    unsigned ranges;
    if (h >= 0 && h < HueCount) {
        w = &m_weights[size_t(h) * Count];
        ranges = m_rangesOf[size_t(h)];
    } else {
        ranges = 0;
        for (int i = 0; i < Count; ++i) {
            direct[i] = hueRangeWeight(hueMin[i], hueMax[i], hueSmooth[i], h);
            if (direct[i] != 0.0f)
                ranges |= 1u << i;
        }
        w = direct;
    }
    // Ranges in index order, each on the values the previous one left.
    for (; ranges; ranges &= ranges - 1) {
        const int i = __builtin_ctz(ranges);
        if (m_colour) {
            const float k = m_saturation[i] < 0 ? 5.0f : 2.5f;
            h = truncInt(float(h) + float(m_hue[i]) * w[i]);
            s = truncInt(float(s) + k * float(m_saturation[i]) * w[i] * mask);
            l = truncInt(float(l) + float(m_lightness[i]) * w[i] * mask);
        } else {
            l = truncInt(float(l) + float(m_bw[i]) * w[i] * 2.0f * mask);
        }
    }
}
