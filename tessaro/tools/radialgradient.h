#pragma once
// The radial filter tool (mode 16): a filter applies inside or outside a rotated ellipse. A drag
// from the centre outwards draws a new ellipse; the selected one moves by its inside, resizes
// symmetrically by four side handles and rotates by a ring just outside its edge.

#include <QCursor>
#include <QImage>
#include <QPointF>

#include "tools/graduated.h"

class RadialGradient : public Graduated {
    Q_OBJECT
public:
    explicit RadialGradient(QObject *parent = nullptr);

    // The device position in the ellipse's own frame: origin at its centre, axes along the
    // unrotated ellipse, device pixels.
    QPointF localPoint(QPointF pos, const RegionPreset *region, Document *document) const;
    // What a device position grabs of the selected filter, tested in this order: 1 the left
    // side, 3 the top, 2 the right, 4 the bottom, 0 the inside, 5 the rotation ring, 6 nothing.
    int handleHit(QPointF pos);
    // The size cursor of side handle 1 to 4 for the rotation in degrees.
    static Qt::CursorShape sideCursor(int side, float rotate);

    int currentRadialHandle() const { return radialHandle; }

public slots:
    void mousePressEvent(QMouseEvent *event, Document *document) override;
    void mouseMoveEvent(QMouseEvent *event, Document *document) override;
    void mouseReleaseEvent(QMouseEvent *event, Document *document) override;
    void drawUi(QWidget *widget, Document *document) override;

protected:
    int filterIndexAt(QPointF pos, Document *document) override;

    int radialHandle = 6;
    QImage frameMarker;
    QCursor rotateCursor;
};
