/*
 * Tracks which face the pointer is over and which one a click has chosen, and frames the faces
 * over the view. Press, move and release share the moved flag, which tells a click from a drag.
 * Hit testing and drawing use the same frame computation, so what is drawn is what can be clicked.
 * The panels supply a callback telling whether all faces are edited together, and while it says so
 * the mouse handlers and the overlay do nothing.
 */
#include "tools/facepicker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <cmath>

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/toolmode.h"

FacePicker::FacePicker(QObject *parent) : CanvasTool(parent) {}

FacePicker::Source &FacePicker::sourceFor(int mode)
{
    return mode == ToolMode::FacePlastic ? m_reshape : m_portrait;
}

void FacePicker::setAllFacesSource(int mode, QObject *panel, std::function<bool()> allFaces)
{
    Source &source = sourceFor(mode);
    source.panel = panel;
    source.allFaces = std::move(allFaces);
}

void FacePicker::dropAllFacesSource(QObject *panel)
{
    for (Source *source : {&m_reshape, &m_portrait}) {
        if (source->panel == panel)
            *source = Source();
    }
}

bool FacePicker::allFacesChecked() const
{
    const Source &source = Engine::instance()->mode() == ToolMode::FacePlastic ? m_reshape : m_portrait;
    // The guarded panel pointer is tested before the callback runs: it turns null when the panel
    // is destroyed, and the callback may refer to that panel.
    return !source.panel || !source.allFaces || source.allFaces();
}

bool FacePicker::active(const Document *document) const
{
    return document && document->preset.glamourPresets.size() >= 2 && !allFacesChecked();
}

QRectF FacePicker::faceFrame(const GlamourPreset &record, const Document *document)
{
    const QRectF &r = record.face.rect;
    // The landmark box is in fractions of the image. It grows by a tenth of its size left, right
    // and below, and by half its height above: x 0.4, y 0.4, 0.2 by 0.2 becomes 0.38 to 0.62
    // across and 0.3 to 0.62 down.
    const QRectF wide(r.x() - 0.1 * r.width(), r.y() - 0.5 * r.height(), r.width() * 1.2, r.height() * 1.6);
    const QSizeF size = document->preset.mainImg.size();
    const QPointF topLeft(wide.left() * size.width(), wide.top() * size.height());
    const QPointF bottomRight(wide.right() * size.width(), wide.bottom() * size.height());
    // mainTransform yields device pixels, so dividing by dpiFactor gives the logical units that
    // mouse events and the painter use.
    const QPointF a = document->mainTransform.map(topLeft) / dpiFactor;
    const QPointF b = document->mainTransform.map(bottomRight) / dpiFactor;
    return QRectF(a, QSizeF(b.x() - a.x(), b.y() - a.y()));
}

int FacePicker::hitTest(const QMouseEvent *event, const Document *document)
{
    const QPointF pos(std::round(event->localPos().x()), std::round(event->localPos().y()));
    const QVector<GlamourPreset> &faces = document->preset.glamourPresets;
    int hit = -1;
    for (int i = 0; i < faces.size(); ++i) {
        if (faceFrame(faces.at(i), document).contains(pos))
            hit = i;
    }
    return hit;
}

void FacePicker::mousePress(QMouseEvent *event, Document *document)
{
    Q_UNUSED(event)
    if (!active(document))
        return;
    // Moves with no button down set the flag too, so without this reset a click after hovering
    // would count as a drag.
    moved = false;
}

void FacePicker::mouseMove(QMouseEvent *event, Document *document)
{
    if (!active(document))
        return;
    moved = true;
    const int before = hovered;
    hovered = hitTest(event, document);
    if (hovered != before && AppConfig::instance().useGpu)
        Engine::instance()->compute();
}

void FacePicker::mouseRelease(QMouseEvent *event, Document *document)
{
    if (!active(document))
        return;
    if (moved) {
        // A press, a move and a release is a drag, not a choice.
        moved = false;
        return;
    }
    const int before = selected;
    selected = hitTest(event, document);
    if (selected == before)
        return;
    Engine *engine = Engine::instance();
    emit faceChosen(engine->mode(), selected, document->preset);
    if (AppConfig::instance().useGpu)
        engine->compute();
}

void FacePicker::drawOverlay(QWidget *view, Document *document)
{
    if (!view || !active(document))
        return;
    QPainter painter(view);
    painter.setBrush(Qt::NoBrush);
    const QVector<GlamourPreset> &faces = document->preset.glamourPresets;
    for (int i = 0; i < faces.size(); ++i) {
        const QRectF frame = faceFrame(faces.at(i), document);
        painter.setPen(i == selected || i == hovered ? Qt::white : Qt::gray);
        painter.drawRect(frame);
        painter.setPen(Qt::black);
        painter.drawRect(QRectF(frame.left() + 1, frame.top() + 1, frame.width() - 2, frame.height() - 2));
    }
}
