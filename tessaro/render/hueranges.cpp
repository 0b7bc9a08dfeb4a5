#include "render/hueranges.h"

#include "presets/tonepresets.h"

#include <algorithm>

void HueRanges::prepare(const HslPreset *hsl, const BwPreset *bw, int state)
{
    m_colour = state != 1;
    m_active = false;
    for (int i = 0; i < Count; ++i) {
        const HslPreset &r = hsl[i];
        hueMin[i] = r.position - r.range;
        hueMax[i] = r.position + r.range;
        hueSmooth[i] = std::min(r.range, r.smooth);
        m_hue[i] = r.hue;
        m_saturation[i] = r.saturation;
        m_lightness[i] = r.lightness;
        m_bw[i] = bw[i].value;
        m_active = m_active || r.hue != 0 || r.saturation != 0 || r.lightness != 0
            || bw[i].value != 0;
    }
    if (!m_active)
        return;
    m_weights.resize(size_t(HueCount) * Count);
    m_rangesOf.resize(size_t(HueCount));
    for (int h = 0; h < HueCount; ++h) {
        unsigned bits = 0;
        for (int i = 0; i < Count; ++i) {
            const float w = hueRangeWeight(hueMin[i], hueMax[i], hueSmooth[i], h);
            m_weights[size_t(h) * Count + size_t(i)] = w;
            if (w != 0.0f)
                bits |= 1u << i;
        }
        m_rangesOf[size_t(h)] = uchar(bits);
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
    h %= 360;
    if (h < 0)
        h += 360;
    hslToRgb(h, std::min(std::max(s, 0), 255), std::min(std::max(l, 0), 255), rgb);
}
