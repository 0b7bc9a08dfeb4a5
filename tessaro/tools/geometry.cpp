/*
 * Paints the alignment grid over the whole view when the document's geometry preset asks for it,
 * with the painter scaled by 1 / dpiFactor so that the grid is laid out in device pixels.
 */
#include "tools/geometry.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

#include "app/globals.h"
#include "presets/document.h"
#include "presets/framingpresets.h"
#include "tools/crop.h"

namespace {

// Rounds halves upwards: 2.5 gives 3, -2.5 gives -2.
int nearest(double value)
{
    return int(std::floor(value + 0.5));
}

} // namespace

Geometry::Geometry(QObject *parent) : CanvasTool(parent) {}

Geometry::~Geometry() = default;

void Geometry::drawOverlay(QWidget *view, Document *document)
{
    if (!view || !document || !document->preset.geometryPreset.showGrid)
        return;
    const float d = dpiFactor;
    QPainter painter(view);
    painter.scale(1.0 / d, 1.0 / d);
    Crop::drawGrid(&painter, QRectF(0, 0, nearest(d * view->width()), nearest(d * view->height())));
    painter.end();
}
