/*
 * Builds a repeatable input for the colour stages and runs them over it in horizontal bands.
 * makePhoto comes first, because everyStage takes its contrast mean from that photo before it
 * prepares the preset. setFrame gives the vignette the picture's size. Bands::render then shares
 * the rows among its workers, which get one source, one destination and one preset between them,
 * and tone draws over the destination once render has returned.
 */
#pragma once
// The colour pipeline case shared by the pipeline benchmarks: a generated photo, an edit state
// with every stage on, the band workers of one renderer and the toning drawn over their result.

#include "render/blur.h"
#include "render/fxthread.h"
#include "presets/preset.h"
#include "render/threadpool.h"
#include "render/toning.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <vector>

namespace PipelineCase {

// Smooth gradients, hard edges, every hue and sensor-like noise, so every stage does real work.
inline QImage makePhoto(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    // The fixed seed repeats the same noise on each run, so timings are taken over the same
    // pixels.
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // One offset from -12 to 11 goes to all three channels; qBound below stops a channel
            // of 250 plus 11 at 255 instead of letting it wrap.
            const int n = int(rng.bounded(24)) - 12;
            const bool block = ((x / 97) + (y / 61)) % 5 == 0;
            const QColor c = QColor::fromHsv((x * 360 / w + y / 50) % 360, 60 + (y * 180 / h),
                                             block ? 230 : 40 + int(90 * (1 + std::sin(x * 0.003))));
            line[3 * x] = uchar(qBound(0, c.red() + n, 255));
            line[3 * x + 1] = uchar(qBound(0, c.green() + n, 255));
            line[3 * x + 2] = uchar(qBound(0, c.blue() + n, 255));
        }
    }
    return img;
}

// Red runs fastest, then green, then blue, giving 3 × 17³ = 14739 floats. Only red needs a cap:
// its top is 1.08 + 0.02 = 1.10, while green ends at 0.98 and blue at 0.88.
inline std::shared_ptr<const LutTable> warmLut()
{
    const int n = 17;
    std::vector<float> v;
    v.reserve(size_t(3 * n * n * n));
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const float rf = r / float(n - 1), gf = g / float(n - 1), bf = b / float(n - 1);
                v.push_back(std::min(1.0f, rf * 1.08f + 0.02f));
                v.push_back(gf * 0.97f + 0.01f);
                v.push_back(bf * 0.85f + 0.03f);
            }
    return LutTable::create(n, std::move(v));
}

inline void everyStage(Preset &p, const QImage &source)
{
    p.lutPreset.setTable(QStringLiteral("warm.cube.bin"), warmLut());
    p.lutPreset.opacity = 70;
    p.clarityPreset.value = 35;
    p.unsharpMask.amount = 60.0f;
    p.curvePreset.rgb = QPolygonF(QVector<QPointF>{QPointF(0, 0.03), QPointF(0.3, 0.25), QPointF(0.7, 0.78), QPointF(1, 1)});
    p.curvePreset.g = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(0.5, 0.47), QPointF(1, 1)});
    p.contrast.value = 25;
    p.contrast.computeMean(source);
    const int partExp[4] = {-40, 45, 20, -25};
    for (int i = 0; i < 4; ++i) {
        p.partExp[i].value = partExp[i];
        p.partExp[i].level = 30;
        p.partExp[i].saturation = 40;
        p.partExp[i].compression = 5;
    }
    p.temp.value = 25;
    p.tintPreset.value = 10;
    p.colorBalancePreset.dark = rgb8{6, 3, 9};
    p.colorBalancePreset.light = rgb8{250, 252, 245};
    p.vibrance.value = 30;
    // Eight bands 45 degrees apart go round the whole hue circle, with shifts of -8, 0 and 8 in
    // turn, so neighbouring bands differ.
    for (int i = 0; i < 8; ++i) {
        p.hsl[i].position = i * 45;
        p.hsl[i].range = 30;
        p.hsl[i].smooth = 15;
        p.hsl[i].hue = (i % 3 - 1) * 8;
        p.hsl[i].saturation = i % 2 ? 20 : -15;
        p.hsl[i].lightness = (i % 4) * 5 - 8;
    }
    p.saturation.value = 15;
    p.exposure.value = 25;
    p.vignettingPreset.amount = -35;
    p.vignettingPreset.roundness = 15;
    p.vignettingPreset.highlights = 30;
    p.vignettingPreset.h = 0.5f;
    p.vignettingPreset.s = 0.3183f;
    p.vignettingPreset.threshold = 0.5f;
    p.grainPreset.value = 40;
    p.tonePreset.opacity = 30;
    p.prepare();
    // Written after prepare(), so these values stand whatever that call leaves in the table: 21 at
    // black, falling to 0 from level 244 on.
    for (int i = 0; i < 256; ++i)
        p.exposure.lut[i] = (255 - i) / 12;
}

inline void setFrame(Preset &p, const QSize &size)
{
    p.vignettingPreset.setFrame(QRectF(QPointF(0, 0), QSizeF(size)), QTransform(), size);
}

// The band workers of one renderer, reused for every render as the renderers do.
class Bands {
public:
    Bands()
    {
        // idealThreadCount gives 1 when the cores cannot be counted, so there is a worker and
        // render's division by n holds.
        const int n = QThread::idealThreadCount();
        for (int i = 0; i < n; ++i)
            m_workers.append(new FxThread);
        // Workers and pool are handed the address of this object's own vector, so it is filled
        // first and not resized afterwards.
        for (FxThread *w : m_workers)
            w->setSiblings(&m_workers);
        m_pool.setThreads(&m_workers);
    }
    ~Bands() { qDeleteAll(m_workers); }
    int count() const { return m_workers.size(); }

    void render(const QImage &source, QImage &destination, const Preset &preset,
                const QImage *blurred, const QImage *sharp, const QImage *mask)
    {
        const int n = m_workers.size();
        // The division rounds down and the last band takes the rest: 1000 rows over 12 workers
        // give eleven bands of 83 and a last one of 87. With fewer rows than workers the step is 0
        // and the last band has them all.
        const int step = source.height() / n;
        for (int i = 0; i < n; ++i) {
            // Only pointers are passed, so the images and the preset must outlive the call below.
            m_workers[i]->setParameters(&source, &destination, sharp, i * step,
                                        i == n - 1 ? source.height() : (i + 1) * step, &preset, n);
            m_workers[i]->setBlurredImage(blurred);
            m_workers[i]->setVibranceMask(mask);
        }
        m_pool.startAndWait();
    }

private:
    QVector<FxThread *> m_workers;
    ThreadPool m_pool;
};

// Toning as the render thread draws it over the bands' result.
inline void tone(QImage &destination, const Preset &preset)
{
    const rgb8 c = preset.tonePreset.color;
    // The preset holds opacity in per cent: 30 becomes 0.3.
    fillToning(destination, QColor(c.r, c.g, c.b), preset.tonePreset.blend,
               preset.tonePreset.opacity / 100.0);
}

} // namespace PipelineCase
