#pragma once
// The main photo view of the CPU path: shows the frames a CpuRenderer makes, with the active
// tool's overlay on top and an optional "After" caption for the split before/after view, and
// passes mouse input and resizes to the engine.

#include "engine/editview.h"
#include "gui/drawwidget.h"

#include <QBasicTimer>
#include <QPoint>
#include <QPointer>

class CpuRenderer;
class ToolRouter;

class CpuView : public DrawWidget, public EditView {
    Q_OBJECT
public:
    explicit CpuView(QWidget *parent = nullptr);
    ~CpuView() override;

    // Shows the renderer's frames from now on (null: none). The view never owns the renderer.
    void setRenderer(CpuRenderer *renderer);
    CpuRenderer *renderer() const { return source; }
    void setShowAfter(bool show);
    // Mouse input and the overlay go to the current mode's tool through this router (none: no
    // tool sees the view).
    void setRouter(ToolRouter *toolRouter);
    bool isShowingAfter() const { return showAfter; }

    // A preview render of the document's edit state; its frame shows when ready.
    void renderDocument(Document *document) override;
    void showBuffer(QImage *buffer, const QPoint &offset) override;
    void clear() override;
    void waitIdle() override;
    QWidget *widget() override { return this; }

public slots:
    // The renderer's front buffer (or nothing): kept by pointer, painted on the next update.
    void showFrame(const QImage *frame, const QPoint &offset);

protected slots:
    void timerEvent(QTimerEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    CpuRenderer *source = nullptr;
    QPointer<ToolRouter> router;
    QBasicTimer updateTimer;
    bool showAfter = false;
};

// The "Before" half of the CPU path's split view: shows the before buffer the engine keeps
// in the document.
class CpuBeforeView : public DrawWidget, public EditView {
    Q_OBJECT
public:
    explicit CpuBeforeView(QWidget *parent = nullptr);

    void renderDocument(Document *document) override;
    QWidget *widget() override { return this; }
};
