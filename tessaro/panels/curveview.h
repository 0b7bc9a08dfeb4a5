#pragma once
// The square tone-curve editor of the curves panel: edits the control points of one channel at a
// time with the mouse and draws that channel's spline over a 4 × 4 grid, optionally with the other
// three channels faintly behind it. Sizes and pens are in plain widget pixels.

#include <QPolygonF>
#include <QWidget>

#include "presets/curvepreset.h"

class CurveView : public QWidget {
    Q_OBJECT
public:
    explicit CurveView(QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // No repaint and no signal: the panel follows it with setCurvePreset.
    void setChannel(int index);
    int currentChannel() const { return channel; }
    void setShowAllChannels(bool show);
    bool showsAllChannels() const { return showAllChannels; }
    // Copies the curves; a channel of fewer than two points becomes the identity pair. Emits
    // nothing.
    void setCurvePreset(const CurvePreset &preset);
    // The curves as clamped by the last update.
    CurvePreset curvePreset() const { return curves; }

    // Recomputes the drawing data of all four channels and repaints.
    void updateCurves();

    // Index of the dragged point of the current channel, -1 when none.
    int selectedPoint() const { return selected; }
    // Drawing data in widget pixels of a channel.
    const QPolygonF &channelHandles(int index) const { return handles[index]; }
    const QPolygonF &channelPolyline(int index) const { return polylines[index]; }

signals:
    // The curves changed or may have changed through the mouse.
    void valueChanged();
    // The user pressed or double-clicked in the view.
    void manualValueChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPolygonF &points(int index);
    void updateChannel(int index);
    int pointAt(const QPointF &pos);
    QPointF toCurve(const QPoint &pos) const;

    int channel = 0;
    CurvePreset curves;
    QPolygonF handles[4];
    QPolygonF polylines[4];
    int selected = -1;
    bool showAllChannels = false;
};
