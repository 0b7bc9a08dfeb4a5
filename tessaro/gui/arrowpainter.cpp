#include "gui/arrowpainter.h"

#include <QBrush>
#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <cmath>

#include "app/globals.h"

namespace {

const QColor OutlineColor(100, 100, 100, 255);
const QColor FillColor(255, 255, 255, 255);

// Kept in single precision so the corners land where they always have.
const float Pi = 3.141592f;
const float TwoPi = 6.283184f;
const float PiThird = 1.0471973f;

// The point at distance d along the straight path, clamped to the path's ends.
QPointF pointAtLength(QPointF from, QPointF to, float total, float d)
{
    if (total <= 0.0f || d <= 0.0f)
        return from;
    if (d >= total)
        return to;
    const qreal t = qreal(d) / qreal(total);
    return from + (to - from) * t;
}

// The filled head with its thin outline; the caller has saved the painter.
void fillHead(QPainter *painter, const ArrowPainter::Geometry &g, float f)
{
    painter->setPen(QPen(OutlineColor, int(f * 0.5f)));
    painter->setBrush(QBrush(FillColor));
    painter->drawPolygon(QPolygonF({g.t, g.p1, g.p2}), Qt::OddEvenFill);
}

} // namespace

ArrowPainter::ArrowPainter(bool scaleByDpi)
    : m_scaleByDpi(scaleByDpi)
{
}

float ArrowPainter::factor() const
{
    return m_scaleByDpi ? dpiFactor : 1.0f;
}

ArrowPainter::Geometry ArrowPainter::geometry(QPointF from, QPointF to) const
{
    const float f = factor();
    Geometry g;
    g.length = float(QLineF(from, to).length());
    const float s = m_length * f;
    g.a = pointAtLength(from, to, g.length, s);
    g.t = pointAtLength(from, to, g.length, g.length - s);
    g.e = pointAtLength(from, to, g.length, g.length - s - f * m_headSize / 2.0f);

    // Direction from the tip back to the shaft start; a head whose tip and start coincide gets an
    // arbitrary but finite direction instead of NaN corners.
    const float dx = float(g.a.x() - g.t.x());
    const float dy = float(g.a.y() - g.t.y());
    const float ta = std::sqrt(dx * dx + dy * dy);
    float ratio = ta > 0.0f ? dx / ta : 1.0f;
    ratio = std::fmax(-1.0f, std::fmin(1.0f, ratio));
    float theta = std::acos(ratio);
    if (dy >= 0.0f)
        theta = TwoPi - theta;

    const float h = m_headSize * f;
    g.p1 = g.t + QPointF(std::sin(theta + PiThird) * h, std::cos(theta + PiThird) * h);
    g.p2 = g.t + QPointF(std::sin(theta + Pi - PiThird) * h, std::cos(theta + Pi - PiThird) * h);
    return g;
}

void ArrowPainter::draw(QPainter *painter, QPointF from, QPointF to) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const float f = factor();
    const Geometry g = geometry(from, to);
    if (g.length < 3.0f * m_length) {
        painter->restore();
        return;
    }

    painter->setPen(QPen(OutlineColor, int((m_width + 1.0f) * f)));
    painter->drawLine(g.a, g.e);

    fillHead(painter, g, f);

    painter->setPen(QPen(FillColor, int(f * m_width)));
    painter->drawLine(g.a, g.e);
    painter->restore();
}

void ArrowPainter::drawHead(QPainter *painter, QPointF from, QPointF to) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    fillHead(painter, geometry(from, to), factor());
    painter->restore();
}
