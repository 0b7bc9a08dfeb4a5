#pragma once
// The renderer of the CPU path: the view-sized previews the CPU view shows and every
// full-resolution result (save, copy, print, baking).
//
// A preview is rendered into the back buffer and swapped to the front when the render thread has
// finished (frameReady); a preview requested while a render runs is remembered (only the last
// one) and rendered right after. A full render waits for a running render, renders the whole
// photo into resultImage() and shows nothing (fullRenderDone).

#include "render/cpurendererthread.h"
#include "presets/document.h"

#include <QObject>
#include <QPoint>
#include <QRectF>
#include <QTransform>
#include <QVector>

#include <functional>

class FxThread;
class Preset;
class SunraysPreset;

// What a full render needs from above: the owner (the engine) fills these. An empty hook skips
// its step.
struct CpuRenderHooks {
    // Face reshaping and the patch regions, applied in place to the full-size base.
    std::function<void(QImage &base, Preset &preset)> warpFaces;
    std::function<void(QImage &base, Preset &preset)> applyPatch;
    // The rays layer at full size and finest texture, from `photo`; called on the render thread.
    std::function<QImage(const QImage &photo, const SunraysPreset &rays)> raysLayer;
};

class CpuRenderer : public QObject {
    Q_OBJECT
public:
    explicit CpuRenderer(QObject *parent = nullptr);
    ~CpuRenderer() override;

    void setHooks(const CpuRenderHooks &hooks) { this->hooks = hooks; }

    void setParamAndRender(Document *document, bool full);
    // Blocks until the render thread has finished its current render.
    void waitForRender();
    // The same with the window painting meanwhile on the GUI thread (user input held back).
    void waitForRenderQuietly();
    // The last full-resolution result; the renderer keeps ownership. Null before the first one.
    QImage *resultImage() const { return result; }
    void releaseResultImage();
    // Drops both preview buffers (the document they were made from is gone); a view showing the
    // front one is told first (frameReady with null).
    void clear();

    bool isIdle() const { return idle; }
    bool isPending() const { return pending; }
    // Renders started since construction.
    int renderCount() const { return generation; }
    // The number (as counted by renderCount) of the preview render now in the front buffer, 0
    // before the first one; a view that paints after it changed shows a new frame.
    int shownRender() const { return shown; }
    // The edit state the last started render reads.
    const Preset *renderPreset() const { return currPreset; }
    const QImage *frontImage() const { return imgFront; }
    // Where the front image sits in the view, in device pixels.
    QPoint frontOffset() const { return frontOrigin; }

signals:
    // A preview is in the front buffer (frontImage), placed at `offset` in the view; null when the
    // buffers were dropped. The image stays the renderer's and valid until the next frameReady.
    void frameReady(const QImage *frame, const QPoint &offset);
    // A full render has ended and its result (resultImage) is in; emitted from draw().
    void fullRenderDone();

public slots:
    void draw();

private:
    void runThreads();

    CpuRenderHooks hooks;
    DocumentImages *images = nullptr;
    Document *document = nullptr;
    QTransform transform;
    Preset *docPreset = nullptr;
    Preset *currPreset = nullptr;
    bool pending = false;
    bool idle = true;
    QImage *result = nullptr;
    // The full render's rays layer, made on its thread; the document's slots get it when the
    // render is in.
    QImage fullRays;
    void keepFullRays();
    bool full = false;
    QRectF viewRect;
    QImage *imgFront = nullptr;
    QImage *imgBack = nullptr;
    QPoint frontOrigin;
    CpuRendererThread renderThread;
    QVector<FxThread *> threads;

    // Every render gets the next generation number; finished signals arrive in start order, so
    // the n-th completion belongs to render n, and only the latest one may complete the state.
    int generation = 0;
    int completed = 0;
    int shown = 0;
    bool runningFull = false;
    // A preview that was waiting (or whose completion was still queued) when a full render took
    // over; it is rendered again once the full render is done.
    Document *previewAfterFull = nullptr;
    QTransform previewTransform;
};
