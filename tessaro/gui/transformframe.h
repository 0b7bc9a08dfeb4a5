#pragma once
// The move, scale and rotate frame drawn around a selected layer on the canvas: a dashed
// rectangle with markers on its corners (and on request its edge midpoints), a rotate handle above
// the top edge, and hit-testing of all of these with the matching mouse cursor.
//
// Users draw and hit-test in the layer's own, unrotated coordinates and pass the layer's angle so
// that the resize cursors follow the rotated frame on screen.

#include <QCursor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <memory>

class QPainter;
class QWidget;

class TransformFrame {
public:
    // What hitTest() found under the pointer.
    enum Hit {
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Right = 3,
        BottomRight = 4,
        Bottom = 5,
        BottomLeft = 6,
        Left = 7,
        Inside = 8,
        Rotate = 9,
        Nothing = 10,
    };

    // Scales with the screen factor whenever one is known.
    TransformFrame();
    explicit TransformFrame(bool scaleByDpi);

    // True when pos lies closer than the hit radius to handle.
    bool isNear(QPointF handle, QPointF pos) const;

    // Sets the resize cursor that matches a handle direction (degrees, any range).
    static void setResizeCursor(QWidget *widget, float angle);

    // The hit code at pos, also setting the matching cursor on widget. Without a widget returns
    // Nothing and changes nothing.
    int hitTest(QRectF frame, QPointF pos, QWidget *widget, bool pressed, float angle, bool edges);

    // The dashed frame, the rotate stem and the corner and rotate markers. Leaves the pen set.
    void draw(QPainter *painter, QRectF frame) const;
    // The marker on the four edge midpoints, for frames whose edges can be dragged.
    void drawMarkers(QPainter *painter, QRectF frame) const;

    // The marker pictures as drawn (already scaled).
    const QImage &frameMarker() const { return m_frameMarker; }
    const QImage &rotateMarker() const { return m_rotateMarker; }
    // The cursor over the rotate handle.
    QCursor rotateCursor() const;
    // The rotate handle's centre above the frame.
    QPointF rotatePoint(QRectF frame) const;

    // Whether the frame has a rotate handle; without one a press outside the frame rotates.
    bool rotateHandle = true;

private:
    float factor() const;
    void drawMarker(QPainter *painter, const QImage &marker, QPointF centre) const;

    // Built on first use: cursors belong to the GUI thread, and frames are also made elsewhere.
    mutable std::shared_ptr<QCursor> m_rotateCursor;
    QImage m_rotateMarker;
    QImage m_frameMarker;
    bool m_scaleByDpi;
};
