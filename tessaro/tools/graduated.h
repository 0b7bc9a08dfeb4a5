#pragma once
// The graduated filter tool (mode 15): a filter fades in from a start point to a finish point.
// The selected filter shows three lines across the whole view, through the start point, the
// centre and the finish point; dragging them moves an end along the filter's direction, rotates
// the filter about its centre, or (the centre) moves it whole. A drag of more than 15 device
// pixels from empty space creates a new filter.

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPoint>
#include <QPointF>

#include <functional>

#include "tools/spotremoval.h"

class Graduated : public SpotRemoval {
    Q_OBJECT
public:
    explicit Graduated(QObject *parent = nullptr);

    // Copies the working adjustments into the selected filter; no brush.
    void takeParameters(Document *document) override;
    // The filter whose centre lies within 15 device pixels of the device position, first in
    // list order; null without a document.
    using SpotRemoval::regionAt;
    virtual RegionPreset *regionAt(QPointF pos);

    // What a device position grabs of the selected filter: 3 the centre, 0 the start line,
    // 1 the middle line, 2 the finish line, 4 nothing (also for a filter without direction).
    int handleHit(QPointF pos);
    // The line through p perpendicular to the unit direction d across the whole view; a null
    // line for a zero direction.
    QLineF spanLine(QPointF p, QPointF d) const;
    // Distance of p from the infinite line through l; infinity for a line of zero length.
    static float pointLineDistance(QPointF p, const QLineF &l);
    // The line twice, dark and wide then light and thin, both alphas scaled by strength / 255.
    void drawFilterLine(QPainter *painter, const QLineF &line, int strength) const;
    QColor darkColor(int strength) const { return QColor(0, 0, 0, strength * darkAlpha / 255); }
    QColor lightColor(int strength) const { return QColor(255, 255, 255, strength * lightAlpha / 255); }
    // A size cursor along the selected filter's direction.
    void setSizeCursorByAngle();
    // The size cursor along a direction at `angle` degrees in [0, 360), counter-clockwise.
    static Qt::CursorShape sizeCursor(qreal angle);
    // The tool's own small cross cursor, drawn on first use.
    void setCrossCursor();

    int currentHandle() const { return handle; }

public slots:
    void mousePressEvent(QMouseEvent *event, Document *document) override;
    void mouseMoveEvent(QMouseEvent *event, Document *document) override;
    void mouseReleaseEvent(QMouseEvent *event, Document *document) override;
    void drawUi(QWidget *widget, Document *document) override;

protected:
    // Hit distance of lines, centres and handles, and the drag that is more than a click; device
    // pixels.
    static constexpr float HitDistance = 15.0f;

    // Draws `shape` twice, dark and wide then light and thin, both alphas scaled by strength / 255.
    void drawOutlined(QPainter *painter, int strength, const std::function<void()> &shape) const;
    // The pointer has moved from the press by more than a click.
    bool pastClick(QPoint pos) const;
    // A drag from empty space past a click: the new filter, selected; null when none was made.
    RegionPreset *createFilter();
    // The filters to draw over `widget`, which becomes the tool's view; null when nothing is.
    const QVector<RegionPreset> *overlayList(QWidget *widget, Document *document);
    // A view that hides the pointer shows the tool's cross again, unless it is panning.
    void restoreCrossCursor(QWidget *widget);

    // Index of the filter regionAt finds, -1 for none.
    virtual int filterIndexAt(QPointF pos, Document *document);
    // The selected filter, or null (no detaching).
    const RegionPreset *selectedFilter(Document *document) const;
    // A press starts a drag at its device position; returns the index of the filter it grabs
    // by the centre, -1 for none.
    int beginDrag(QMouseEvent *event, Document *document);
    // The drag is over: the histogram follows again and a grabbing hand opens.
    void endDrag();

    float darkWidth = 2.4f;
    float lightWidth = 1.5f;
    int darkAlpha = 200;
    int lightAlpha = 255;
    int handle = 4;
    bool creating = false;
    bool defining = false;
    QPoint pressPos{0, 0};
    QImage crossCursor;
};
