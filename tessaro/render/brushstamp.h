#pragma once
// The editor's round soft brush: a radial gradient shaped from size, hardness and opacity,
// stamped once or along a stroke path, rendered into a grey mask, and its ring cursor.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRadialGradient>
#include <QRectF>

class BrushPreset;

class BrushStamp : public QRadialGradient
{
public:
    explicit BrushStamp(bool scaleByDpi);

    // Hardness and opacity are percentages 0 … 100. Replaces gradient and stops completely.
    void setup(float size, float hardness, float opacity, bool invert);

    // Stamps along the path every tenth of the radius, plus once at its end; the path is taken
    // in the paint device's own coordinates. An empty path draws nothing.
    void stroke(QPainter *painter, const QPainterPath &path, QPainter::CompositionMode mode) const;
    // One stamp in lighten mode, centred at half the rectangle's size.
    void fillLighten(QPainter *painter, const QRectF &rect) const;
    // One stamp centred in a (2·radius + 1)² Grayscale8 image on black; null if it cannot exist.
    QImage renderMask() const;
    // A region's stroke stamped into its mask (Grayscale8, path in the mask's pixels), in
    // lighten mode with the region's brush.
    static void stampRegionMask(QImage &mask, const QPainterPath &path, const BrushPreset &brush);

    void drawCursor(QPainter *painter, QPointF centre, bool cross, bool innerRing) const;
    void drawCrossCursor(QPainter *painter, QPointF centre) const;
    // A light ring between two dark ones, visible on any background.
    void drawRing(QPainter *painter, QPointF centre, float radius, const QColor &edge,
                  const QColor &middle) const;

    float radius = 0;
    float innerRadius = 0;
    float opacity = 0;
    QPen pen;
    bool scaleByDpi;

private:
    float factor() const;
    void stampAt(QPainter *painter, const QPointF &at) const;
    void drawCrossLines(QPainter *painter, QPointF centre) const;
};
