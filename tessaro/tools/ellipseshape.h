#pragma once
// Free-form selections made of discs: each shape is the union of circles stamped at pointer
// positions, with a mask painted from the union, a dashed outline and a centre marker. A
// finished component that no tool uses yet.

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QVector>

class QMouseEvent;
class QPainter;

class EllipseShape {
public:
    EllipseShape();

    // Adds the disc to the path and repaints the mask (when it has a size): black, the path
    // filled white.
    void addDisc(QPointF centre, float radius);
    void draw(QPainter *painter) const;
    // Translates the path by (centre of its bounding rectangle - point).
    void moveBy(QPointF point);
    bool contains(QPointF point) const;

    QPainterPath path;
    // Null until a holder gives it the size it wants (for example the working image's).
    QImage mask;
    QImage marker;
};

class EllipseShapeList {
public:
    void setSize(float size);
    // Ends stamping; the current shape stays current.
    void release();
    // The dashed circle of the stamp under the pointer.
    void drawCursor(QPainter *painter, QPointF point) const;
    void append(const EllipseShape &shape);
    // While active: a disc of `size` at the event position on the current shape, or on a new
    // shape that becomes current.
    void paintAt(QMouseEvent *event);
    // The last shape whose path contains the point, or null.
    EllipseShape *shapeAt(QPointF point);
    // Makes the shape under the event position current (none when there is none) and starts
    // stamping.
    EllipseShape *selectAt(QMouseEvent *event);

    EllipseShape *currentShape();

    QVector<EllipseShape> shapes;
    // Index into shapes, -1 for none (an index stays valid when the vector grows).
    int current = -1;
    float size = 30.0f;
    bool active = false;

private:
    int indexAt(QPointF point) const;
};
