#include "render/cpurenderer.h"

#include "app/busywait.h"
#include "app/largeimage.h"
#include "app/memorypolicy.h"

#include "presets/toolmode.h"
#include "render/fxthread.h"
#include "render/viewscale.h"
#include "app/globals.h"
#include "presets/preset.h"

#include <new>

CpuRenderer::CpuRenderer(QObject *parent) : QObject(parent)
{
    // The buffers get their size from the first preview.
    imgFront = new (std::nothrow) QImage;
    if (!imgFront)
        qCritical("can't create imgFront");
    imgBack = new (std::nothrow) QImage;
    if (!imgBack)
        qCritical("can't create imgBack");
    currPreset = new (std::nothrow) Preset;
    if (!currPreset)
        qCritical("can't create currPreset");

    const int count = QThread::idealThreadCount() > 0 ? QThread::idealThreadCount() : 1;
    for (int i = 0; i < count; ++i)
        threads.append(new (std::nothrow) FxThread);
    for (FxThread *t : threads)
        if (!t)
            qCritical("can't init threads");
        else
            t->setSiblings(&threads);

    connect(&renderThread, &QThread::finished, this, &CpuRenderer::draw);
}

CpuRenderer::~CpuRenderer()
{
    renderThread.quit();
    renderThread.wait();
    for (FxThread *t : threads)
        delete t;
    delete imgFront;
    delete imgBack;
    delete result;
    delete currPreset;
}

void CpuRenderer::setParamAndRender(Document *doc, bool fullRender)
{
    if (threads.isEmpty() || threads.contains(nullptr)) {
        qDebug().noquote() << "\033[48;5;166m\033[38;5;15m"
                           << "can't init threads";
        return;
    }
    if (!doc)
        return;
    Document *previousDocument = document;
    full = fullRender;
    document = doc;
    images = &doc->images;
    docPreset = &doc->preset;

    if (full) {
        waitForRender();
        // A preview still waiting, or one whose completion has not been handled yet, would be lost
        // behind the full render: render it again afterwards.
        if (pending || (completed < generation && !runningFull)) {
            if (!previewAfterFull) {
                previewTransform = transform;
                previewAfterFull = previousDocument;
            }
        }
        idle = true;
        pending = false;
        transform = QTransform();
        runThreads();
        return;
    }

    transform = doc->mainTransform;
    if (idle) {
        runThreads();
    } else {
        pending = true;
    }
}

void CpuRenderer::runThreads()
{
    idle = false;
    viewRect = document->mainVisibleRect;
    *currPreset = *docPreset;
    currPreset->prepare();
    QImage *target = nullptr;
    bool raysOnThread = false;
    const QImage &working = (*images)[DocumentImage::Source];

    if (full) {
        delete result;
        result = nullptr;
        const bool alpha = ToolMode::traits(currPreset->mode).cutout
            && currPreset->fgExtractPreset.transparentRender;
        result = new (std::nothrow)
            QImage(LargeImage::create(currPreset->mainImg.size(),
                                      alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888));
        if (!result || (result->isNull() && !currPreset->mainImg.isNull()))
            qCritical("can't create img");
        // The full-size base is made on the render thread, not here: faces and patches over a
        // large photo held the window. The render's own copy of the state is all it touches.
        Preset *state = currPreset;
        raysOnThread = state->sunraysPreset.amount != 0 && document && hooks.raysLayer;
        renderThread.setPrologue([this, state, rays = raysOnThread] {
            // The colour bands read RGB888 only. The photo's pixels are shared, not copied: a
            // stage that edits them in place (faces, patches, regions, rays) detaches its own copy.
            state->sourceImg = state->mainImg.convertToFormat(QImage::Format_RGB888);
            // The view rebuild applies these to the preview buffer; the full image gets them here.
            if (hooks.warpFaces)
                hooks.warpFaces(state->sourceImg, *state);
            if (hooks.applyPatch)
                hooks.applyPatch(state->sourceImg, *state);
            // The rays at full size and finest texture; the whole layer is what the render blends.
            if (rays) {
                fullRays = hooks.raysLayer(state->mainImg, state->sunraysPreset);
                renderThread.setSunraysImage(fullRays);
            }
        });
        // The frame of a saved picture is the whole image, whatever the view showed last; the
        // view rebuild may never have run (batch saves, a save straight after opening).
        const QSize whole = currPreset->mainImg.size();
        if (!whole.isEmpty())
            currPreset->vignettingPreset.setFrame(QRectF(QPointF(0, 0), QSizeF(whole)),
                                                  QTransform(), whole);
        currPreset->grainPreset.prepare(1.0f, working.width(), working.height());
        target = result;
    } else {
        const QImage &view = (*images)[DocumentImage::MainView];
        if (!imgBack || imgBack->isNull() || imgBack->size() != view.size()) {
            delete imgBack;
            imgBack = new (std::nothrow) QImage(view.size(), QImage::Format_RGB888);
            if (!imgBack)
                qCritical("can't create imgBack");
        }
        currPreset->sourceImg = view.convertToFormat(QImage::Format_RGB888);
        currPreset->grainPreset.prepare(float(transform.m11()), working.width(),
                                        working.height());
        target = imgBack;
    }

    const int n = threads.size();
    const int height = target ? target->height() : 0;
    const int step = height / n;
    for (int i = 0; i < n; ++i) {
        const int last = i == n - 1 ? height : (i + 1) * step;
        const QImage &sharp = (*images)[3];
        threads[i]->setParameters(&currPreset->sourceImg, target, &sharp, i * step, last,
                                  currPreset, n);
        threads[i]->setKeepPlanes(!full);
    }

    renderThread.setParameters(images, currPreset, transform, target, working.width(),
                               working.height(), full, viewRect);
    // A full render with rays gets its layer on its own thread.
    fullRays = QImage();
    renderThread.setSunraysImage(raysOnThread ? QImage() : (*images)[DocumentImage::RaysView].copy());
    renderThread.setThreads(threads);
    ++generation;
    runningFull = full;
    renderThread.start(QThread::NormalPriority);
}

void CpuRenderer::draw()
{
    ++completed;
    if (completed != generation)
        return; // a later render has already started: this completion is stale

    if (runningFull) {
        idle = true;
        keepFullRays();
        // A preview asked for while the full render ran (nothing blocks the GUI thread during a
        // full render started without waiting) holds the newest document and transform.
        const bool previewWaiting = pending;
        pending = false;
        if (previewWaiting) {
            previewAfterFull = nullptr;
            full = false;
            runThreads();
        } else if (previewAfterFull) {
            Document *doc = previewAfterFull;
            previewAfterFull = nullptr;
            full = false;
            document = doc;
            images = &doc->images;
            docPreset = &doc->preset;
            transform = previewTransform;
            runThreads();
        }
        // A full render's working pictures are freed by now.
        MemoryPolicy::releaseSoon();
        emit fullRenderDone();
        return;
    }

    std::swap(imgFront, imgBack);
    shown = completed;
    frontOrigin = QPoint(qRound(viewRect.x()), qRound(viewRect.y()));
    // The view takes the frame directly: it paints it on its next update.
    emit frameReady(imgFront, frontOrigin);
    idle = true;
    if (pending) {
        pending = false;
        runThreads();
    }
    pending = false;
}

void CpuRenderer::waitForRender()
{
    renderThread.wait();
    keepFullRays();
}

void CpuRenderer::waitForRenderQuietly()
{
    BusyWait::quietly(&renderThread, -1);
    waitForRender();
}

void CpuRenderer::keepFullRays()
{
    // The document shows the rays the full render made, as the preview after it blends them.
    // The preview reads the view-sized part only: handing it the whole layer cost a copy of the
    // photo-sized layer on the GUI thread for every preview until the view next changed.
    if (fullRays.isNull() || !images || renderThread.isRunning())
        return;
    (*images)[DocumentImage::Rays] = fullRays;
    QImage &view = (*images)[DocumentImage::RaysView];
    if (document && &document->images == images) {
        resetViewBuffer(view, document->mainVisibleRect);
        paintTransformed(view, fullRays, document->mainTransform, document->mainImageOrigin);
    } else {
        view = fullRays;
    }
    fullRays = QImage();
}

void CpuRenderer::releaseResultImage()
{
    delete result;
    result = nullptr;
}

void CpuRenderer::clear()
{
    waitForRender();
    // The document may be gone next: no queued completion may start a render on its images.
    pending = false;
    previewAfterFull = nullptr;
    frontOrigin = QPoint();
    emit frameReady(nullptr, frontOrigin);
    delete imgFront;
    delete imgBack;
    imgFront = nullptr;
    imgBack = nullptr;
}
