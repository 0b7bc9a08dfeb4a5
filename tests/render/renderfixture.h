#pragma once
// The colour bands alone, the way every CPU render splits an image: the reference the renderer
// tests compare against.

#include <QImage>
#include <QVector>

#include "fxthread.h"
#include "presets/preset.h"

namespace RenderFixture {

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
