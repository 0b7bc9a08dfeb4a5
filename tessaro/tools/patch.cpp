/*
 * Turns mouse gestures into outlines in the document's working region. A press either grabs the
 * finished outline (state 2) or starts a fresh one (state 1); moves shift or extend it, and the
 * release closes the lasso or hands both outlines on as bound and boundCopy. The outlines are kept
 * in image coordinates and mapped through mainTransform only for painting, so a change of zoom
 * does not disturb them.
 */
#include "tools/patch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <cmath>

#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"

namespace {

// Halves go up for negative values too: -2.5 gives -2, where std::round would give -3.
double roundHalfUp(double v)
{
    return std::floor(v + 0.5);
}

} // namespace

QPointF Patch::imagePoint(const QPointF &viewPos, const Document *document)
{
    const double f = dpiFactor;
    const QPointF device(roundHalfUp(f * roundHalfUp(viewPos.x())), roundHalfUp(f * roundHalfUp(viewPos.y())));
    return document->mainTransform.inverted().map(device);
}

void Patch::mousePressEvent(QMouseEvent *event, Document *document)
{
    if (event->button() != Qt::LeftButton || !document)
        return;
    Engine::instance()->setHistogramUpdates(false);
    pressed = true;
    const QPointF p = imagePoint(event->localPos(), document);
    pressPoint = p;
    const QPoint whole(int(roundHalfUp(p.x())), int(roundHalfUp(p.y())));
    // pressed is already true here but state stays 0, so moves after a press off the photo draw
    // nothing.
    if (!document->preset.mainImg.rect().contains(whole))
        return;
    RegionPreset &work = document->preset.currentRegion;
    if (work.path.contains(p)) {
        state = 2;
        return;
    }
    work = RegionPreset();
    work.path.setFillRule(Qt::WindingFill);
    work.path.moveTo(p);
    state = 1;
}

void Patch::mouseMoveEvent(QMouseEvent *event, Document *document)
{
    if (!pressed || !document)
        return;
    RegionPreset &work = document->preset.currentRegion;
    QPointF p = imagePoint(event->localPos(), document);
    if (state == 1) {
        const QSize size = document->preset.mainImg.size();
        if (p.x() >= size.width())
            p.setX(size.width() - 1);
        if (p.x() < 0)
            p.setX(0);
        if (p.y() >= size.height())
            p.setY(size.height() - 1);
        if (p.y() < 0)
            p.setY(0);
        work.path.lineTo(p);
    } else if (state == 2) {
        // The offset is taken from the press, not from the last move, so errors cannot add up:
        // pressed at x 100 and now at 130, the copy lies 30 to the right of path.
        work.pathCopy = work.path.translated(p - pressPoint);
        Engine::instance()->moved(true);
    }
}

void Patch::mouseReleaseEvent(QMouseEvent *event, Document *document)
{
    Q_UNUSED(event)
    pressed = false;
    Engine::instance()->setHistogramUpdates(true);
    const int committed = document ? document->preset.patchPreset.size() : 0;
    if (document) {
        RegionPreset &work = document->preset.currentRegion;
        if (state == 1) {
            // Closes the lasso at its starting point; simplified() then resolves the places where
            // the line crosses itself.
            work.path.lineTo(pressPoint);
            work.path = work.path.simplified();
        } else if (state == 2) {
            work.bound = work.path;
            work.boundCopy = work.pathCopy;
            // Cleared once bound and boundCopy hold the outlines, so the next press finds no
            // selection to grab and starts a new lasso.
            work.path = QPainterPath();
            work.pathCopy = QPainterPath();
        }
    }
    Engine::instance()->moved(true);
    state = 0;
    // The render above commits a dropped copy: each patch is an undo step of its own, so an
    // undo takes back that patch, not the step before the tool opened.
    if (document && document->preset.patchPreset.size() > committed)
        Engine::instance()->addToHistory();
}

void Patch::drawUi(QWidget *widget, Document *document)
{
    view = widget;
    if (!widget || !document)
        return;
    const RegionPreset &work = document->preset.currentRegion;
    if (work.path.isEmpty() && work.pathCopy.isEmpty())
        return;
    const QTransform &transform = document->mainTransform;
    QPainter painter(widget);
    painter.scale(1.0 / dpiFactor, 1.0 / dpiFactor);
    painter.setOpacity(0.75);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setBrush(Qt::NoBrush);
    const QPainterPath path = transform.map(work.path);
    const QPainterPath copy = transform.map(work.pathCopy);
    painter.setPen(QPen(Qt::black, 1.75 * dpiFactor));
    painter.drawPath(path);
    painter.drawPath(copy);
    // White over the wider black leaves a dark rim of (1.75 - 1.1) / 2 = 0.325 view pixels on each
    // side.
    painter.setPen(QPen(Qt::white, 1.1 * dpiFactor));
    painter.drawPath(path);
    painter.drawPath(copy);
}

void Patch::resetRegion()
{
    if (Document *doc = Engine::instance()->currentDocument())
        doc->preset.currentRegion = RegionPreset();
    state = 0;
}
