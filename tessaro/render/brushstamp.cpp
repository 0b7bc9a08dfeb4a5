/*
 * Draws a round brush whose radial gradient is the object itself, so setup() has to run before a
 * stamp shows the wanted shape. It turns size, hardness and opacity into a radius, an inner stop
 * and grey stops. Strokes, single stamps and the mask then fill rectangles with that gradient, and
 * strokes do so repeatedly along a path. The cursor drawing shares only the two radii with them.
 * The DPI factor thickens the pen, rings and cross but leaves the radii alone.
 */
#include "render/brushstamp.h"

#include <QBrush>
#include <QLineF>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/globals.h"
#include "presets/regionpreset.h"

namespace {

const QColor kPenColor(255, 255, 255, 255);
const QColor kOuterEdge(0, 0, 0, 75);
const QColor kOuterMiddle(255, 255, 255, 100);
const QColor kInnerEdge(0, 0, 0, 100);
const QColor kInnerMiddle(255, 255, 255, 150);
const QColor kCrossDark(0, 0, 0, 150);
const QColor kCrossLight(255, 255, 255, 255);

// Truncation toward zero that stays defined for values that do not fit (brush sizes can come
// from a damaged state file): NaN gives 0, out-of-range values the nearest int.
int truncated(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

// The radius rounded down to an even integer: rings drawn on whole pixels do not shimmer.
int evenBelow(float v)
{
    // Halving, truncating and doubling gives the even number: 7.9 becomes 3.95, then 3, then 6.
    return truncated(2.0 * std::trunc(double(v / 2)));
}

int greyLevel(float v)
{
    const int g = truncated(v);
    return g < 0 ? 0 : (g > 255 ? 255 : g);
}

} // namespace

BrushStamp::BrushStamp(bool scaleByDpi)
    : scaleByDpi(scaleByDpi)
{
}

float BrushStamp::factor() const
{
    return scaleByDpi ? dpiFactor : 1.0f;
}

void BrushStamp::setup(float size, float hardness, float opacity, bool invert)
{
    const float f = factor();
    this->opacity = opacity;

    // A higher value gives a softer edge: 0.5 puts the inner stop at 0.9975 of the radius, 100
    // puts it at 0.5. Values below 0.5 are held at 0.9975, so the inner stop never meets the edge
    // stop at 1.
    const float stop = hardness < 0.5f ? 0.9975f : (100 - hardness * 0.5f) / 100;
    radius = size;
    innerRadius = size * stop;

    pen = QPen(kPenColor);
    // QPen refuses widths beyond 15 bits and keeps the old one; an absurd size gets the widest.
    pen.setWidth(std::min(std::max(0, truncated(size * 2 * f)), 32767));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);

    // Assigning a new gradient to the base part drops the stops of an earlier setup();
    // setColorAt() alone would leave an old inner stop in place.
    static_cast<QRadialGradient &>(*this) = QRadialGradient(QPointF(0, 0), radius);

    // Opacity 40 gives grey 102 fading to black, or inverted 153 fading to white.
    const int g = invert ? greyLevel(255 - opacity * 255 / 100) : greyLevel(opacity * 255 / 100);
    const QColor grey(g, g, g, 255);
    setColorAt(0, grey);
    setColorAt(stop, grey);
    setColorAt(1, invert ? QColor(255, 255, 255, 255) : QColor(0, 0, 0, 255));
}

void BrushStamp::stampAt(QPainter *painter, const QPointF &at) const
{
    // Any transform of the caller is dropped, so the position counts in the device's own
    // coordinates and stamps do not add up their translations.
    painter->resetTransform();
    painter->translate(at);
    painter->fillRect(QRectF(-radius, -radius, 2 * radius, 2 * radius), QBrush(*this));
}

void BrushStamp::stroke(QPainter *painter, const QPainterPath &path, QPainter::CompositionMode mode) const
{
    if (path.isEmpty())
        return;
    painter->save();
    painter->setCompositionMode(mode);
    painter->setRenderHint(QPainter::Antialiasing, true);

    const float length = float(path.length());
    const float step = 0.1f * radius;
    // A non-positive radius (or a broken path length) would never advance: only the end stamp.
    if (length > 0 && std::isfinite(length) && step > 0 && std::isfinite(step)) {
        // With radius 50 the step is 5, so a path 12 long is stamped at 0, 5 and 10, and the end
        // stamp below adds 12.
        float d = 0;
        do {
            stampAt(painter, path.pointAtPercent(path.percentAtLength(d)));
            const float next = d + step;
            if (!(next > d))
                break; // the step vanished in d's precision on a huge path
            d = next;
        } while (d < length);
    }
    stampAt(painter, path.pointAtPercent(1.0));

    painter->resetTransform();
    painter->restore();
}

void BrushStamp::fillLighten(QPainter *painter, const QRectF &rect) const
{
    const qreal w = rect.width(), h = rect.height();
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Lighten);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(w / 2, h / 2);
    // The rectangle is shifted back by the translation and so covers rect itself, while the
    // gradient's centre stays at (w / 2, h / 2).
    painter->fillRect(QRectF(rect.x() - w / 2, rect.y() - h / 2, w, h), QBrush(*this));
    painter->resetTransform();
    painter->restore();
}

QImage BrushStamp::renderMask() const
{
    // A negative, non-finite or absurd radius has no mask (QImage refuses what it cannot hold).
    if (!(radius >= 0) || radius > float(INT_MAX / 4))
        return QImage();
    // The limit on the radius keeps this sum within int. A radius of 10.5 gives a mask 22 pixels
    // wide.
    const int n = int(2 * radius);
    QImage mask(n + 1, n + 1, QImage::Format_Grayscale8);
    if (mask.isNull())
        return mask;
    mask.fill(0);
    QPainter painter(&mask);
    painter.translate(radius, radius);
    painter.fillRect(QRectF(-radius, -radius, 2 * radius, 2 * radius), QBrush(*this));
    return mask;
}

void BrushStamp::drawRing(QPainter *painter, QPointF centre, float r, const QColor &edge,
                          const QColor &middle) const
{
    const qreal w = 0.75 * factor();
    const auto circle = [&](int rho) {
        painter->drawEllipse(QRectF(centre.x() - rho, centre.y() - rho, 2.0 * rho, 2.0 * rho));
    };
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(edge, w));
    circle(truncated(r + w));
    circle(truncated(r - w));
    // The light ring comes last, so it stays on top where the strokes overlap.
    painter->setPen(QPen(middle, w));
    circle(truncated(r));
    painter->restore();
}

void BrushStamp::drawCrossLines(QPainter *painter, QPointF centre) const
{
    const float f = factor();
    const float tick = 3 * f;
    const int outer = evenBelow(radius);
    const int inner = evenBelow(innerRadius);
    const qreal cx = centre.x() + 0.5, cy = centre.y() + 0.5;
    const int t = truncated(tick);
    // The ticks straddle the outer ring: with radius 20 and factor 2 they run from 17 to 23 pixels
    // off the centre.
    const int a = truncated(outer - tick / 2);
    const int b = truncated(outer + tick / 2);

    QPen dark(kCrossDark);
    dark.setWidthF(2.0 * f);
    QPen light(kCrossLight);
    light.setWidth(truncated(f));
    // The wide dark pen goes first and the narrower light one over it, which leaves a dark border
    // around each line.
    for (const QPen &p : {dark, light}) {
        painter->setPen(p);
        if (inner > 10) {
            painter->drawLine(QLineF(cx - t, cy, cx + t, cy));
            painter->drawLine(QLineF(cx, cy - t, cx, cy + t));
        }
        painter->drawLine(QLineF(cx + b, cy, cx + a, cy));
        painter->drawLine(QLineF(cx - b, cy, cx - a, cy));
        painter->drawLine(QLineF(cx, cy + b, cx, cy + a));
        painter->drawLine(QLineF(cx, cy - b, cx, cy - a));
    }
}

void BrushStamp::drawCursor(QPainter *painter, QPointF centre, bool cross, bool innerRing) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    drawRing(painter, centre, float(evenBelow(radius)), kOuterEdge, kOuterMiddle);
    if (innerRing)
        drawRing(painter, centre, float(evenBelow(innerRadius)), kInnerEdge, kInnerMiddle);
    if (cross)
        drawCrossLines(painter, centre);
    painter->restore();
}

void BrushStamp::drawCrossCursor(QPainter *painter, QPointF centre) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    drawCrossLines(painter, centre);
    painter->restore();
}

void BrushStamp::stampRegionMask(QImage &mask, const QPainterPath &path, const BrushPreset &brush)
{
    BrushStamp stamp(true);
    // The feather takes the hardness argument, where a larger value softens the edge.
    stamp.setup(brush.size, float(brush.feather), float(brush.opacity), false);
    QPainter painter(&mask);
    stamp.stroke(&painter, path, QPainter::CompositionMode_Lighten);
}
