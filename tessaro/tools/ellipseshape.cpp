/*
 * Builds selections out of round stamps and draws their outlines. A list keeps an index to the
 * current shape and an active flag: selecting turns stamping on at the shape under the pointer,
 * painting then adds discs to that shape or starts a new one, and releasing turns stamping off
 * while the index stays. Selecting and painting first round the event position to whole pixels.
 */
#include "tools/ellipseshape.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

namespace {

const QColor DarkOutline(100, 100, 100, 255);
const QColor LightOutline(150, 150, 150, 255);

QPen dashedPen(const QColor &color, int width)
{
    QPen pen(color, width);
    pen.setStyle(Qt::DashLine);
    return pen;
}

QPointF roundedPosition(const QMouseEvent *event)
{
    return QPointF(event->localPos().toPoint());
}

} // namespace

EllipseShape::EllipseShape()
    : marker(QStringLiteral(":/selectionCenter.png"))
{
    // Overlapping stamps add up: with the default odd-even rule their overlap would be a hole.
    path.setFillRule(Qt::WindingFill);
}

void EllipseShape::addDisc(QPointF centre, float radius)
{
    path.addEllipse(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius));
    if (mask.isNull())
        return;
    // The mask is rebuilt from the complete path, because the fill wipes the earlier discs as
    // well.
    mask.fill(QColor(0, 0, 0, 255));
    QPainter painter(&mask);
    painter.setBrush(QColor(255, 255, 255, 255));
    painter.drawPath(path);
}

void EllipseShape::draw(QPainter *painter) const
{
    // The wider dark pen goes first and the light one then runs along its middle, so the outline
    // shows on bright and dark pictures. The brush is left as the caller set it, and one on the
    // painter would fill the shape.
    painter->setPen(dashedPen(DarkOutline, 2));
    painter->drawPath(path);
    painter->setPen(dashedPen(LightOutline, 1));
    painter->drawPath(path);
    if (!marker.isNull()) {
        const QPoint centre = path.boundingRect().center().toPoint();
        QRect place = marker.rect();
        place.moveCenter(centre);
        painter->drawImage(place.topLeft(), marker);
    }
}

void EllipseShape::moveBy(QPointF point)
{
    path.translate(path.boundingRect().center() - point);
}

bool EllipseShape::contains(QPointF point) const
{
    return path.contains(point);
}

void EllipseShapeList::setSize(float s)
{
    size = s;
}

void EllipseShapeList::release()
{
    active = false;
}

void EllipseShapeList::drawCursor(QPainter *painter, QPointF point) const
{
    const QRectF circle(point.x() - size, point.y() - size, 2 * size, 2 * size);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(dashedPen(DarkOutline, 2));
    painter->drawEllipse(circle);
    painter->setPen(dashedPen(LightOutline, 1));
    painter->drawEllipse(circle);
}

void EllipseShapeList::append(const EllipseShape &shape)
{
    shapes.append(shape);
}

EllipseShape *EllipseShapeList::currentShape()
{
    // The pointer leads into the vector's own storage, so appending a shape can invalidate it; the
    // index stays usable.
    return current >= 0 && current < shapes.size() ? &shapes[current] : nullptr;
}

void EllipseShapeList::paintAt(QMouseEvent *event)
{
    if (!active)
        return;
    const QPointF centre = roundedPosition(event);
    // After a selection that hit nothing, current is -1, so the first stamp opens a new shape and
    // later ones join it.
    if (!currentShape()) {
        shapes.append(EllipseShape());
        current = shapes.size() - 1;
    }
    shapes[current].addDisc(centre, size);
}

int EllipseShapeList::indexAt(QPointF point) const
{
    for (int i = shapes.size() - 1; i >= 0; --i) {
        if (shapes.at(i).contains(point))
            return i;
    }
    return -1;
}

EllipseShape *EllipseShapeList::shapeAt(QPointF point)
{
    const int index = indexAt(point);
    return index >= 0 ? &shapes[index] : nullptr;
}

EllipseShape *EllipseShapeList::selectAt(QMouseEvent *event)
{
    current = indexAt(roundedPosition(event));
    active = true;
    return currentShape();
}
