#pragma once
// Helpers of the GPU view tests: a started view on Xvfb's software rasteriser, documents made
// without opening a file, the shipped tuning, the CPU preview of the same edit state and the
// comparison of two renders.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest/QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "../render/stagerig.h"
#include "documents.h"
#include "app/tuning.h"
#include "presets/tuningfile.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gpu/glwidget.h"

namespace GlFixture {

using ::closeAllDocuments;

// The shipped tuning ("settings.conf" next to the executable) laid over `preset` and the
// process-wide values.
inline bool applyShippedTuning(Preset &preset)
{
    QFile file(QStringLiteral(TEST_BIN_DIR "/settings.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TuningFile tuning;
    if (TuningFile::read(file, tuning) != TuningFile::ReadResult::Ok)
        return false;
    tuning.apply(preset);
    return true;
}

// A current document on `photo`, as opening leaves it, shown at view scale 1.
inline Document *openPhoto(const QImage &photo)
{
    closeAllDocuments();
    Engine *engine = Engine::instance();
    auto *doc = new Document;
    engine->documents.append(doc);
    engine->currentIndex = 0;
    const QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
    Preset &p = doc->preset;
    applyShippedTuning(p);
    p.mainImg = rgb;
    p.originImg = rgb;
    p.contrast.computeMean(rgb);
    VignettingPreset &frame = p.vignettingPreset;
    frame.left = -1;
    frame.right = 1;
    frame.top = -1;
    frame.bottom = 1;
    frame.imageAspect = float(rgb.width()) / float(rgb.height());
    doc->images[DocumentImage::Source] = rgb;
    doc->initialPreset = p;
    doc->beforePreset = p;
    doc->viewScale = 1.0f;
    return doc;
}

// The CPU preview of the document's edit state at full size (view scale 1).
inline QImage cpuPreview(Document *doc)
{
    StageRig rig(doc->images[DocumentImage::Source]);
    Preset preset = doc->preset;
    preset.sourceImg = doc->images[DocumentImage::Source].copy();
    rig.preset = preset;
    rig.thread.setSunraysImage(doc->images[DocumentImage::Rays]);
    rig.render();
    return rig.destination;
}

// A GPU main view of `size` on screen, started with the software rasteriser allowed (unless
// `allowSoftware` is false).
inline std::unique_ptr<GLWidget> startedView(const QSize &size, bool before = false,
                                             bool allowSoftware = true)
{
    GLWidget::setSoftwareRendererAllowed(allowSoftware);
    std::unique_ptr<GLWidget> view(new GLWidget);
    view->isOrigin = before;
    view->resize(size);
    view->show();
    // Callers check the context; the warning says why it may be missing.
    if (!QTest::qWaitForWindowExposed(view.get(), 10000))
        qWarning("the GL view was not exposed within 10 s");
    QElapsedTimer waited;
    waited.start();
    while (!view->context() && waited.elapsed() < 10000)
        QTest::qWait(20);
    return view;
}

// The view's frame after a recompute of the current document, as RGB888.
inline QImage gpuFrame(GLWidget &view)
{
    view.recompute();
    return view.grabFramebuffer().convertToFormat(QImage::Format_RGB888);
}

struct Difference {
    double mean = 0;      // mean |Δ| over every channel byte, in levels
    int percentile999 = 0; // 99.9th percentile of |Δ|
    int max = 0;
};

inline Difference compare(const QImage &a, const QImage &b)
{
    Difference d;
    if (a.size() != b.size()) {
        d.mean = d.max = d.percentile999 = 1000;
        return d;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    std::vector<int> histogram(256, 0);
    qint64 sum = 0, count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) {
            const int delta = std::abs(int(p[i]) - int(q[i]));
            ++histogram[size_t(delta)];
            sum += delta;
            ++count;
        }
    }
    d.mean = count ? double(sum) / double(count) : 0;
    const qint64 limit = qint64(std::ceil(double(count) * 0.999));
    qint64 seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += histogram[size_t(v)];
        if (seen >= limit) {
            d.percentile999 = v;
            break;
        }
    }
    for (int v = 255; v >= 0; --v)
        if (histogram[size_t(v)]) {
            d.max = v;
            break;
        }
    return d;
}

inline QString photoPath(const char *name)
{
    return QStringLiteral(TEST_PHOTO_DIR "/") + QLatin1String(name);
}

} // namespace GlFixture
