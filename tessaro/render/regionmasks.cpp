/*
 * Paints the masks that limit a region's effect, one as a linear and one as a radial gradient.
 * Both map the region's points into mask coordinates, approximate a half-cosine falloff with 20
 * grey stops, and rely on pad spread to continue the end levels over the rest of the mask.
 */
#include "render/regionmasks.h"

#include "presets/regionpreset.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace {

QColor grey(int level)
{
    return QColor(level, level, level);
}

// Level of gradient stop i: 255 at i = 0, falling along a half cosine.
int cosineLevel(int i, float step)
{
    // i * step is the fraction of the falloff: stop 10 at step 0.05 is halfway and gives 127.
    return int((std::cos(float(i) * 3.1415f * step) * 0.5f + 0.5f) * 255.0f);
}

} // namespace

void paintGraduatedMask(QImage &mask, const RegionPreset &region, const QTransform &transform,
                        const QPointF &origin)
{
    if (mask.isNull())
        return;
    const QPointF a = transform.map(region.startPoint) - origin;
    const QPointF b = transform.map(region.finishPoint) - origin;
    QLinearGradient gradient(a, b);
    gradient.setSpread(QGradient::PadSpread);
    for (int i = 0; i < 20; ++i)
        gradient.setColorAt(qreal(float(i) * 0.05f), grey(cosineLevel(i, 0.05f)));
    gradient.setColorAt(1.0, Qt::black);

    mask.fill(0);
    QPainter painter(&mask);
    painter.fillRect(mask.rect(), gradient);
}

void paintRadialMask(QImage &mask, const RegionPreset &region, const QTransform &transform,
                     const QPointF &origin)
{
    if (mask.isNull())
        return;
    const QRectF &e = region.ellipse;
    // Feather 100 widens each side by a tenth of the ellipse's width: feather 50 on a width of 200
    // adds 10 left and right.
    const float ex = float(region.feather) * (float(e.width()) * 0.1f) * 0.01f;
    const float ey = float(region.feather) * (float(e.height()) * 0.1f) * 0.01f;
    const QPointF p1 = transform.map(QPointF(e.x() - ex, e.y() - ey)) - origin;
    const QPointF p2 =
        transform.map(QPointF(e.x() + e.width() + ex, e.y() + e.height() + ey)) - origin;
    const QPointF c = (p1 + p2) / 2;
    const qreal r = (p2.x() - p1.x()) / 2;
    const qreal dx = p2.x() - p1.x();
    const qreal dy = p2.y() - p1.y();

    const QColor inside = region.invert ? Qt::black : Qt::white;
    const QColor outside = region.invert ? Qt::white : Qt::black;
    mask.fill(0);
    QPainter painter(&mask);
    // An ellipse without width has no inside: the aspect scale below would divide by zero.
    if (dx == 0.0 || !std::isfinite(dy / dx)) {
        painter.fillRect(mask.rect(), outside);
        return;
    }

    const float I = 0.99f - float(region.feather) * 0.0098f;
    QRadialGradient gradient(c, r);
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0.0, inside);
    for (int i = 0; i < 20; ++i) {
        const float position = (1.0f - I) * float(i) / 19.0f + I * 0.999f;
        const int g = int((std::cos(float(i) * 3.1415f / 19.0f) * 0.5f + 0.5f) * 255.0f);
        gradient.setColorAt(qreal(position), grey(region.invert ? 255 - g : g));
    }
    gradient.setColorAt(1.0, outside);

    // Points pass through these calls in reverse: centre to origin, squash, rotate, move back.
    // Scaling before rotating keeps the ellipse's proportions; dx = 200 and dy = 100 squash the
    // circle's height to 0.5.
    painter.translate(c);
    painter.rotate(qreal(region.rotate));
    painter.scale(1.0, dy / dx);
    painter.translate(-c);
    painter.fillRect(QRectF(QPointF(-1000000, -1000000), QPointF(999999, 999999)), gradient);
}
