#include "render/pixelsteps.h"

#include <algorithm>

namespace PixelSteps {

void buildContrastTable(uchar *table, int value, int mean)
{
    const float k = value / 200.0f + 1.0f;
    for (int i = 0; i < 256; ++i)
        table[i] = PixelMath::truncByte(float(mean) + float(i - mean) * k);
}

void buildUnsharpDeltas(float *delta, float amount, int treshold, float smoothK)
{
    const float a = amount * 0.01f;
    const float T = float(treshold);
    const float twoA = 2.0f * a;
    const float thr = T * (T + smoothK) / 255.0f - smoothK;
    for (int diff = -255; diff <= 255; ++diff) {
        const float d = twoA * float(diff);
        const float t = std::min(std::max((std::fabs(d) - thr) / smoothK, 0.0f), 1.0f);
        delta[diff + 255] = t * d;
    }
}

void buildTintDeltas(int *delta, int tint)
{
    const float t = float(tint);
    for (int avg = 0; avg < 256; ++avg) {
        float k = 1.0f;
        if (avg > 235)
            k = float(255 - avg) / 20.0f;
        else if (avg < 20)
            k = 1.0f - float(20 - avg) / 20.0f;
        delta[avg] = PixelMath::truncInt(t * k * 0.5f);
    }
}

void ExposureFalloff::build()
{
    if (!m_pow.empty())
        return;
    m_pow.resize(size_t(High - Low + 1) * 3);
    for (int l = Low; l <= High; ++l) {
        const float lf = float(l) / 255.0f;
        float *e = &m_pow[size_t(l - Low) * 3];
        e[0] = 1.0f - powf(lf, 7.0f);
        e[1] = 1.0f - powf(lf, 2.5f);
        e[2] = 1.0f - powf(lf, 0.5f);
    }
}

} // namespace PixelSteps
