/*
 * Renders catalogue previews by giving each colour worker a horizontal band of the picture and
 * handing the workers to one renderer thread. A loader run creates one worker set, prepares its
 * preset once and then calls render for each preview. That call blocks until the renderer thread
 * ends, so previews are made one after another.
 */
#include "loaders/previewrender.h"

#include <QThread>
#include <QTransform>

#include <cmath>
#include <new>

#include "presets/preset.h"
#include "render/cpurendererthread.h"
#include "render/fxthread.h"
#include "io/guardedimage.h"

namespace CataloguePreview {

int workerCount(int idealThreadCount)
{
    // 1 thread gives 1 worker, 6 give 3 and 16 give 4.
    return qBound(1, idealThreadCount / 2, 4);
}

Workers::Workers(int count)
    : m_renderer(new (std::nothrow) CpuRendererThread)
{
    for (int i = 0; i < count; ++i) {
        FxThread *worker = new (std::nothrow) FxThread;
        if (worker)
            m_list.append(worker);
        else
            ++m_failed;
    }
    // A missing renderer counts as one more failure, so the total can reach count + 1.
    if (!m_renderer)
        ++m_failed;
}

Workers::~Workers()
{
    for (FxThread *worker : qAsConst(m_list)) {
        // Destroying a QThread that is still running aborts the program, so each worker is awaited
        // before its deletion.
        worker->wait();
        delete worker;
    }
}

void prepareForPreview(Preset &preset, DocumentImages &images, const QImage &source, float scale,
                       int width, int height)
{
    preset.grainPreset.prepare(scale, width, height);
    preset.vignettingPreset.setFrame(QRectF(source.rect()), QTransform(), source.size());
    preset.contrast.computeMean(source);
    preset.sourceImg = source;
    if (preset.tonePreset.mode == 1) {
        const QImage texture = GuardedImage::load(preset.tonePreset.imgName, QSize(width, height));
        if (!texture.isNull())
            images[DocumentImage::ToneView] =
                texture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
}

void render(Workers &workers, DocumentImages &images, Preset &preset, QImage &preview, float scale,
            int width, int height)
{
    QVector<FxThread *> &list = workers.list();
    CpuRendererThread *renderer = workers.renderer();
    if (list.isEmpty() || !renderer || width < 1 || height < 1 || preview.isNull()
        || scale <= 0.0f)
        return;
    // The render base is edited in place by the region stages: each preview gets its own.
    preset.sourceImg = preset.sourceImg.copy();

    const int n = list.size();
    const int rows = preview.height();
    const int band = rows / n;
    const QImage &blurred = images[3];
    for (int i = 0; i < n; ++i) {
        // The last band also takes the rows left over by the division: 101 rows for 4 workers give
        // three bands of 25 and a last one from 75 to 101.
        const int last = i == n - 1 ? rows : (i + 1) * band;
        list[i]->setParameters(&preset.sourceImg, &preview, &blurred, i * band, last, &preset, n);
    }
    QTransform transform;
    transform.scale(scale, scale);
    // Recovers the unscaled size, rounded to the nearest pixel: a width of 150 at scale 0.25 gives
    // 600.
    const int fullWidth = int(std::floor(double(width) / double(scale) + 0.5));
    const int fullHeight = int(std::floor(double(height) / double(scale) + 0.5));
    renderer->setParameters(&images, &preset, transform, &preview, fullWidth, fullHeight, false,
                            QRectF());
    renderer->setThreads(list);
    renderer->setStages(false, false, false, true, true, true, false, false, true, true, true);
    renderer->start(QThread::InheritPriority);
    // The renderer holds pointers to the caller's preset, images and preview, so returning earlier
    // would let them change or vanish under it.
    renderer->wait();
}

} // namespace CataloguePreview
