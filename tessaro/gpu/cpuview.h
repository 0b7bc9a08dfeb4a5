#pragma once
// The main photo view of the CPU path: shows the frames a CpuRenderer makes, with the active
// tool's overlay on top and an optional "After" caption for the split before/after view, and
// passes mouse input and resizes to the engine.

#include "gui/drawwidget.h"

#include <QBasicTimer>
#include <QPoint>

class CpuRenderer;

class CpuView : public DrawWidget {
    Q_OBJECT
public:
    explicit CpuView(QWidget *parent = nullptr);
    ~CpuView() override;

    // Shows the renderer's frames from now on (null: none). The view never owns the renderer.
    void setRenderer(CpuRenderer *renderer);
    CpuRenderer *renderer() const { return source; }
    void setShowAfter(bool show);
    bool isShowingAfter() const { return showAfter; }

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
    QBasicTimer updateTimer;
    bool showAfter = false;
};
