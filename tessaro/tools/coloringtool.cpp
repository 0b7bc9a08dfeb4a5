/*
 * Draws the brush as a ring of its real size at the pointer, reading the current region's brush
 * afresh on each paint.
 */
#include "tools/coloringtool.h"

#include <QCursor>
#include <QPainter>
#include <QWidget>

#include <cmath>

#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"

void ColoringTool::drawUi(QWidget *view, Document *document)
{
    if (!view || !document)
        return;
    // The pointer arrives in logical pixels and is scaled by hand, because the painter below works
    // in device pixels.
    const QPoint local = view->mapFromGlobal(QCursor::pos());
    const QPointF at(std::round(local.x() * dpiFactor), std::round(local.y() * dpiFactor));

    const Engine *engine = Engine::instance();
    // While a colour is picked from the screen or the view is dragged, the brush is not shown.
    if (view->cursor().shape() != Qt::BlankCursor || engine->pickingColor || engine->panning)
        return;

    const BrushPreset &brush = document->preset.currentRegion.brushPreset;
    // Follows the zoom: size 40 at viewScale 0.5 gives 20.
    const float radius = brush.size * document->viewScale;
    brushStamp.setup(radius, float(brush.feather), float(brush.opacity), false);

    QPainter painter(view);
    painter.scale(1.0 / dpiFactor, 1.0 / dpiFactor);
    brushStamp.drawCursor(&painter, at, radius < 5, true);
}
