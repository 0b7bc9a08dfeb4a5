#pragma once
// The CPU main view and the renderer of every full-resolution CPU result.
//
// A preview is rendered into the back buffer and swapped to the front when the render thread has
// finished; a preview requested while a render runs is remembered (only the last one) and
// rendered right after. A full render (save, copy, print, baking) waits for a running render,
// renders the whole photo into resultImage() and shows nothing.

#include "render/cpurendererthread.h"
#include "presets/document.h"
#include "gui/drawwidget.h"

#include <QBasicTimer>
#include <QRectF>
#include <QTransform>
#include <QVector>

class FxThread;
class Preset;

class CpuRenderer : public DrawWidget {
    Q_OBJECT
public:
    explicit CpuRenderer(QWidget *parent = nullptr);
    ~CpuRenderer() override;

    void setParamAndRender(Document *document, bool full);
    // Blocks until the render thread has finished its current render.
    void waitForRender();
    // The last full-resolution result; the renderer keeps ownership. Null before the first one.
    QImage *resultImage() const { return result; }
    void releaseResultImage();
    void setShowAfter(bool show);
    // Drops both preview buffers (the document they were made from is gone) and shows nothing.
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

signals:
    // A full render has ended and its result (resultImage) is in; emitted from draw().
    void fullRenderDone();

public slots:
    void draw();

protected slots:
    void timerEvent(QTimerEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void runThreads();

    DocumentImages *images = nullptr;
    Document *document = nullptr;
    QTransform transform;
    Preset *docPreset = nullptr;
    Preset *currPreset = nullptr;
    bool pending = false;
    bool idle = true;
    QImage *result = nullptr;
    bool full = false;
    QRectF viewRect;
    QBasicTimer updateTimer;
    bool showAfter = false;
    QImage *imgFront = nullptr;
    QImage *imgBack = nullptr;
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
