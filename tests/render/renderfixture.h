#pragma once
// The renderer tests' photo, and the colour bands alone, the way every CPU render splits an
// image: the reference those tests compare against.

#include <QColor>
#include <QImage>
#include <QVector>

#include "render/fxthread.h"
#include "presets/preset.h"

namespace RenderFixture {

// Every hue across, saturation rising and value falling down the rows: a small photo of
// many colours.
inline QImage photo(int width = 53, int height = 37)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QColor c = QColor::fromHsv(x * 359 / (width - 1), 60 + y * 150 / (height - 1),
                                             230 - y * 150 / (height - 1));
            row[3 * x] = uchar(c.red());
            row[3 * x + 1] = uchar(c.green());
            row[3 * x + 2] = uchar(c.blue());
        }
    }
    return image;
}

inline QImage bandPipeline(const QImage &source, const Preset &preset, int bands)
{
    QImage destination(source.size(), QImage::Format_RGB888);
    destination.fill(Qt::black);
    QVector<FxThread *> workers;
    const int step = source.height() / bands;
    for (int i = 0; i < bands; ++i) {
        auto *w = new FxThread;
        w->setParameters(&source, &destination, nullptr, i * step,
                         i == bands - 1 ? source.height() : (i + 1) * step, &preset, bands);
        workers.append(w);
    }
    for (FxThread *w : workers)
        w->start();
    for (FxThread *w : workers) {
        w->wait();
        delete w;
    }
    return destination;
}

} // namespace RenderFixture
