#pragma once
// Helpers shared by the baking and saving tests: a registered CPU renderer and generated photos,
// and the reference full-resolution render of an edit state.

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cmath>

#include "app/appconfig.h"
#include "cpuviewrig.h"
#include "presets/document.h"
#include "engine/engine.h"

namespace BakeFixture {

// Every pixel different, smooth enough for JPEG to keep it close.
inline QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar(30 + x * 190 / width);
            row[3 * x + 1] = uchar(40 + y * 170 / height);
            row[3 * x + 2] = uchar(200 - (x + y) * 150 / (width + height));
        }
    }
    return image;
}

namespace Detail {

inline quint32 hash(quint32 x, quint32 y, quint32 salt)
{
    quint32 h = x * 374761393u + y * 668265263u + salt * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Smooth value noise in 0..1 on a lattice of `cell` pixels.
inline float valueNoise(int x, int y, int cell, quint32 salt)
{
    const int cx = x / cell;
    const int cy = y / cell;
    const float fx = float(x % cell) / float(cell);
    const float fy = float(y % cell) / float(cell);
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    auto at = [&](int i, int j) { return float(hash(quint32(cx + i), quint32(cy + j), salt) & 0xffff) / 65535.0f; };
    const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
    const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

inline float texture(int x, int y, quint32 salt)
{
    return 0.5f * valueNoise(x, y, 16, salt) + 0.3f * valueNoise(x, y, 6, salt + 1)
        + 0.2f * valueNoise(x, y, 2, salt + 2);
}

inline float mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

} // namespace Detail

// A small landscape with what a photo has and a gradient lacks: a sky with a sun near white and
// clouds, a hazy ridge, textured meadow of several greens with yellow and magenta flowers, a lake,
// a house with a red roof, a tree in deep shade, edges and fine detail, and sensor noise.
inline QImage scene(int width, int height)
{
    using namespace Detail;
    QImage image(width, height, QImage::Format_RGB888);
    const float w = float(width);
    const float h = float(height);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / w;
            const float v = float(y) / h;
            const float t = texture(x, y, 7);
            float r, g, b;
            const float ridge = 0.42f + 0.05f * std::sin(u * 9.0f) + 0.03f * std::sin(u * 23.0f + 1.0f);
            if (v < ridge) {
                // Sky: deep blue at the top, pale towards the horizon, clouds and the sun.
                const float k = v / ridge;
                r = mix(35, 170, k);
                g = mix(80, 205, k);
                b = mix(185, 235, k);
                const float cloud = std::max(0.0f, texture(x, y, 3) - 0.55f) * 3.5f;
                r = mix(r, 242, std::min(cloud, 1.0f));
                g = mix(g, 244, std::min(cloud, 1.0f));
                b = mix(b, 250, std::min(cloud, 1.0f));
                const float dx = (u - 0.8f) * w;
                const float dy = (v - 0.14f) * h;
                const float d = std::sqrt(dx * dx + dy * dy) / (0.07f * h);
                if (d < 1.0f) {
                    r = 255;
                    g = 251;
                    b = 236;
                } else if (d < 2.5f) {
                    const float glow = (2.5f - d) / 1.5f;
                    r = mix(r, 255, glow);
                    g = mix(g, 240, glow);
                    b = mix(b, 200, glow);
                }
            } else if (v < 0.58f) {
                // A hazy ridge.
                r = 95 + 40 * t;
                g = 90 + 30 * t;
                b = 140 + 30 * t;
            } else {
                // Meadow with flowers.
                r = 50 + 70 * t;
                g = 105 + 80 * t;
                b = 30 + 25 * t;
                const quint32 spot = hash(quint32(x / 2), quint32(y / 2), 11) & 0xff;
                if (spot > 246) {
                    r = 238;
                    g = 205;
                    b = 35;
                } else if (spot < 6) {
                    r = 205;
                    g = 45;
                    b = 165;
                }
            }
            // A lake on the left.
            const float lx = (u - 0.22f) / 0.18f;
            const float ly = (v - 0.78f) / 0.1f;
            if (lx * lx + ly * ly < 1.0f) {
                const float ripple = 0.5f + 0.5f * std::sin(float(y) * 1.7f + 3.0f * t);
                r = 30 + 30 * ripple;
                g = 140 + 40 * ripple;
                b = 155 + 40 * ripple;
            }
            // A house: orange wall, red roof, dark door and a lit window.
            if (u > 0.52f && u < 0.7f && v > 0.5f && v < 0.7f) {
                r = 205 + 20 * t;
                g = 125 + 15 * t;
                b = 60;
                if (u > 0.58f && u < 0.62f && v > 0.6f) {
                    r = 32;
                    g = 22;
                    b = 16;
                } else if (u > 0.65f && u < 0.68f && v > 0.55f && v < 0.6f) {
                    r = 250;
                    g = 245;
                    b = 200;
                }
            }
            const float roof = (v - 0.4f) / 0.1f;
            if (roof > 0.0f && roof < 1.0f && std::fabs(u - 0.61f) < 0.11f * roof) {
                r = 175 + 30 * t;
                g = 28;
                b = 30;
            }
            // A tree in deep shade on the right.
            if (u > 0.86f && u < 0.9f && v > 0.45f) {
                r = 18 + 20 * t;
                g = 12 + 14 * t;
                b = 8;
            }
            const float fx = (u - 0.88f) * w / (0.22f * h);
            const float fy = (v - 0.38f) / 0.2f;
            if (fx * fx + fy * fy < 1.0f) {
                r = 10 + 40 * t;
                g = 40 + 60 * t;
                b = 15 + 15 * t;
            }
            // Sensor noise.
            const float n = float(int(hash(quint32(x), quint32(y), 5) % 9) - 4);
            row[3 * x] = uchar(std::min(255.0f, std::max(0.0f, r + n)));
            row[3 * x + 1] = uchar(std::min(255.0f, std::max(0.0f, g + n)));
            row[3 * x + 2] = uchar(std::min(255.0f, std::max(0.0f, b + n)));
        }
    }
    return image;
}

// Puts a document holding `image` in every working slot, as opening leaves it.
inline void loadImage(Document &doc, const QImage &image)
{
    doc.images[DocumentImage::Source] = image;
    doc.images[DocumentImage::MainView] = image.scaled(image.width() / 2, image.height() / 2);
    for (Preset *p : {&doc.preset, &doc.initialPreset}) {
        p->originImg = image;
        p->mainFileImg = image;
        p->croppedFileImg = image;
        p->mainImg = image;
    }
}

// The CPU path with a registered CPU view, as the main window sets it up.
class RendererScope {
public:
    RendererScope() { AppConfig::instance().useGpu = false; }
    ~RendererScope()
    {
        renderer.waitForRender();
        QCoreApplication::processEvents();
    }
    CpuViewRig rig;
    CpuRenderer &renderer = rig.renderer;
};

// The full-resolution CPU render of the document's current edit state, by a renderer of its own.
inline QImage referenceRender(Document &doc)
{
    CpuRenderer renderer;
    // The engine's hooks (face warp, patch, rays), as the registered renderer has them.
    CpuRenderer *registered = handedViews().renderer;
    setEngineRenderer(&renderer);
    setEngineRenderer(registered);
    renderer.setParamAndRender(&doc, true);
    renderer.waitForRender();
    QImage result = renderer.resultImage() ? renderer.resultImage()->copy() : QImage();
    QCoreApplication::processEvents();
    return result;
}

} // namespace BakeFixture
