/*
 * Turns mouse and key events into edits of the current document's layer list and outlines the
 * selected layer. The two-argument handlers fetch that list and pass it to the overloads that do
 * the work. A press picks a layer and a handle and records the layer's position, angle and size;
 * moves recompute the layer from that record until the release ends the drag. Hit tests and
 * painting share one geometry, in device pixels around the layer's centre, so a change to it
 * affects both.
 */
#include "tools/clipart.h"

#include "app/globals.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "render/clipartpainter.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <QWidget>

#include <cmath>

namespace {

// Keeps only the positive part of the mapped origin on each axis: an origin at (40, -10) gives
// (40, 0).
QPointF clampedOrigin(const QTransform &transform)
{
    const QPointF o = transform.map(QPointF(0, 0));
    return QPointF(std::max<qreal>(0, o.x()), std::max<qreal>(0, o.y()));
}

QPoint devicePoint(const QPointF &logical)
{
    return QPoint(qRound(qRound(logical.x()) * dpiFactor), qRound(qRound(logical.y()) * dpiFactor));
}

// Rejects -1, the mark for no selection, as well as an index left over from a longer list.
bool valid(int index, const QVector<ClipartPreset> &presets)
{
    return index >= 0 && index < presets.size();
}

// Points into the document itself, so edits made through it change the document at once.
QVector<ClipartPreset> *documentList(Document *document)
{
    return document ? &document->preset.clipartPresets : nullptr;
}

} // namespace

Clipart::Clipart(QObject *parent) : CanvasTool(parent) {}

Clipart::~Clipart() = default;

ClipartPainter *Clipart::pictures()
{
    return Engine::instance()->clipartPainter();
}

// --- Tool geometry ---

QWidget *Clipart::viewWidget()
{
    // Asks for the visible view only while none is known; drawUi() replaces it with the widget
    // being painted.
    if (!view)
        view = activeView();
    return view;
}

QRectF Clipart::frameRect(const ClipartPreset &layer, Document *document) const
{
    // Centred on (0, 0), so rotation needs no extra offset: a 200 x 100 layer at viewScale 0.5
    // gives x -50, y -25, width 100, height 50.
    const qreal k = document->viewScale;
    const qreal w = layer.size.width() * k;
    const qreal h = layer.size.height() * k;
    return QRectF(-w / 2, -h / 2, w, h);
}

QPointF Clipart::layerCentre(const ClipartPreset &layer, Document *document) const
{
    return document->mainTransform.map(layer.pos) - clampedOrigin(document->mainTransform)
        + document->mainVisibleRect.topLeft();
}

QPointF Clipart::mapToFrame(const QPointF &point, const ClipartPreset &layer,
                            Document *document) const
{
    // Undoes the translation and rotation that drawUi() applies, so a tilted layer can be tested
    // against an upright rectangle.
    QTransform back;
    back.rotate(-layer.angle);
    return back.map(point - layerCentre(layer, document));
}

int Clipart::hitLayer(const ClipartPreset &layer, const QPointF &point, bool pressed, float angle,
                      Document *document)
{
    return frame.hitTest(frameRect(layer, document), mapToFrame(point, layer, document), view,
                         pressed, angle, true);
}

int Clipart::clipartAt(const QPoint &point, bool pressed, Document *document,
                       QVector<ClipartPreset> &presets)
{
    if (!document)
        return -1;
    // hitLayer() hands the view on to the frame, so it is looked up before the first test.
    viewWidget();
    if (presets.isEmpty())
        return -1;
    const QPointF p(qRound(point.x() * dpiFactor), qRound(point.y() * dpiFactor));
    int answer = -1;
    // The loop does not stop at the first hit, so among overlapping layers the last one in the
    // list wins.
    for (int i = 0; i < presets.size(); ++i) {
        const int hit = hitLayer(presets.at(i), p, pressed, 0, document);
        if (hit >= 0 && hit <= TransformFrame::Inside)
            answer = i;
    }
    return answer;
}

// --- Selection ---

void Clipart::reset(QVector<ClipartPreset> &presets)
{
    presets.clear();
    currSelection = -1;
    handle = TransformFrame::Nothing;
    emit checkUiEnable();
    if (ClipartPainter *painter = pictures())
        painter->clear();
}

void Clipart::setCurrSelection(int index, QVector<ClipartPreset> &presets)
{
    // An invalid index leaves the old selection standing, and no signal is sent in either case.
    if (valid(index, presets))
        currSelection = index;
}

void Clipart::resetSelection()
{
    currSelection = -1;
    handle = TransformFrame::Nothing;
    emit checkUiEnable();
}

// --- Mouse and keys ---

void Clipart::mousePressEvent(QMouseEvent *event, Document *document)
{
    if (QVector<ClipartPreset> *list = documentList(document))
        mousePressEvent(event, document, *list);
}

void Clipart::mouseMoveEvent(QMouseEvent *event, Document *document)
{
    if (QVector<ClipartPreset> *list = documentList(document))
        mouseMoveEvent(event, document, *list);
}

void Clipart::mouseReleaseEvent(QMouseEvent *event, Document *document)
{
    if (QVector<ClipartPreset> *list = documentList(document))
        mouseReleaseEvent(event, document, *list);
}

void Clipart::keyPressEvent(QKeyEvent *event, Document *document)
{
    if (QVector<ClipartPreset> *list = documentList(document))
        keyPressEvent(event, document, *list);
}

void Clipart::drawUi(QWidget *widget, Document *document)
{
    // Without a document nothing is painted, but the view is still remembered.
    if (QVector<ClipartPreset> *list = documentList(document))
        drawUi(widget, document, *list);
    else
        view = widget;
}

void Clipart::mousePressEvent(QMouseEvent *event, Document *document,
                              QVector<ClipartPreset> &presets)
{
    if (!event || !document)
        return;
    Engine::instance()->setHistogramUpdates(false);
    const QPoint P = devicePoint(event->localPos());
    // The selected layer is tried first, so its handles win over other layers at the same point. A
    // miss drops the selection, and the search below starts afresh.
    if (valid(currSelection, presets)) {
        const ClipartPreset &layer = presets.at(currSelection);
        handle = hitLayer(layer, P, true, layer.angle, document);
        if (handle == TransformFrame::Nothing)
            currSelection = -1;
    }
    if (!valid(currSelection, presets)) {
        currSelection = clipartAt(QPoint(qRound(event->localPos().x()), qRound(event->localPos().y())),
                                  true, document, presets);
        if (view)
            view->setCursor(Qt::ClosedHandCursor);
        if (valid(currSelection, presets)) {
            // A layer picked by this press starts as Inside, so the same drag moves it, whichever
            // part of its frame was hit.
            handle = TransformFrame::Inside;
            emit setUi(presets.at(currSelection));
        }
        emit checkUiEnable();
    }
    mousePressed = true;
    pressPos = P;
    if (valid(currSelection, presets)) {
        const ClipartPreset &layer = presets.at(currSelection);
        startPos = layer.pos;
        startAngle = layer.angle;
        startSize = layer.size;
    }
}

void Clipart::mouseMoveEvent(QMouseEvent *event, Document *document,
                             QVector<ClipartPreset> &presets)
{
    if (!event || !document || !valid(currSelection, presets))
        return;
    ClipartPreset &layer = presets[currSelection];
    const QPoint P = devicePoint(event->localPos());
    QPointF cur = mapToFrame(P, layer, document);
    const QPointF prs = mapToFrame(pressPos, layer, document);
    if (!mousePressed) {
        hitLayer(layer, P, false, layer.angle, document);
        return;
    }
    if (handle >= TransformFrame::TopLeft && handle <= TransformFrame::Left) {
        // The press state is put back first, so each event scales from the starting size instead
        // of adding to the previous event's result.
        layer.size = startSize;
        layer.pos = startPos;
        const QPointF prs2 = mapToFrame(pressPos, layer, document);
        cur = mapToFrame(P, layer, document);
        qreal w;
        qreal h;
        const bool corner = handle % 2 == 0;
        if (corner) {
            // A corner scales both sides by the ratio of the distances from the centre: pressed at
            // 100 and now at 150, f is 0.5 and 200 x 100 becomes 300 x 150.
            const float d0 = float(std::hypot(prs2.x(), prs2.y()));
            const float d1 = float(std::hypot(cur.x(), cur.y()));
            const float f = d1 / d0 - 1;
            w = startSize.width() + f * startSize.width();
            h = startSize.height() + f * startSize.height();
        } else {
            // An edge stretches one side by the ratio along its own axis: from x 100 to x 120, fx
            // is 0.2 and a width of 200 becomes 240. The other axis is computed too, but its
            // result is replaced by the starting size.
            const qreal fx = (0 - cur.x()) / (0 - prs2.x()) - 1;
            const qreal fy = (0 - cur.y()) / (0 - prs2.y()) - 1;
            w = startSize.width() + fx * startSize.width();
            h = startSize.height() + fy * startSize.height();
            if (handle == TransformFrame::Top || handle == TransformFrame::Bottom)
                w = startSize.width();
            else
                h = startSize.height();
        }
        // A press on the frame centre divides by zero: such a drag leaves the size alone.
        if (std::isfinite(w) && std::isfinite(h)) {
            const QSize limit = document->images[DocumentImage::Source].size();
            // Dragging past the centre makes the factor negative; the absolute value keeps the
            // size positive. Each side is then held between 1 and that side of the source picture.
            w = std::abs(w);
            h = std::abs(h);
            w = std::max(w, 1.0);
            h = std::max(h, 1.0);
            if (w > limit.width())
                w = limit.width();
            if (h > limit.height())
                h = limit.height();
            layer.size = QSizeF(w, h);
        }
    } else if (handle == TransformFrame::Inside) {
        const QPoint d = P - pressPos;
        // Device pixels become layer units: 30 pixels at viewScale 0.5 move the layer by 60.
        layer.pos = startPos + QPointF(d) / document->viewScale;
    } else if (handle == TransformFrame::Rotate) {
        // Both points are turned back by the same layer angle, so the angle between them does not
        // depend on how far the layer has already turned. angleTo() answers from 0 up to 360,
        // hence the wrap below: a start of 10 turned back by 20 gives 10 + 340 = 350, then -10.
        const qreal delta = QLineF(cur, QPointF(0, 0)).angleTo(QLineF(prs, QPointF(0, 0)));
        float angle = startAngle + float(delta);
        if (angle > 180)
            angle -= 360;
        if (angle < -180)
            angle += 360;
        layer.angle = angle;
    }
    Engine::instance()->moved(true);
}

void Clipart::mouseReleaseEvent(QMouseEvent *event, Document *document,
                                QVector<ClipartPreset> &presets)
{
    // Comes before the checks, so the updates paused by the press resume even when nothing is
    // selected.
    Engine::instance()->setHistogramUpdates(true);
    if (event && document && valid(currSelection, presets)) {
        const ClipartPreset &layer = presets.at(currSelection);
        hitLayer(layer, devicePoint(event->localPos()), false, layer.angle, document);
    }
    mousePressed = false;
    Engine::instance()->moved(true);
}

void Clipart::keyPressEvent(QKeyEvent *event, Document *document, QVector<ClipartPreset> &presets)
{
    if (!event || event->key() != Qt::Key_Delete || !valid(currSelection, presets))
        return;
    presets.remove(currSelection);
    // Later layers have moved down by one index, so the old number must not be kept.
    currSelection = -1;
    handle = TransformFrame::Nothing;
    emit checkUiEnable();
    if (ClipartPainter *painter = pictures())
        painter->refreshPictures(document, presets);
    Engine::instance()->moved(true);
}

void Clipart::drawUi(QWidget *widget, Document *document, QVector<ClipartPreset> &presets)
{
    view = widget;
    if (!widget || !document || presets.isEmpty() || !valid(currSelection, presets))
        return;
    const ClipartPreset &layer = presets.at(currSelection);
    QPainter painter(widget);
    // Cancels the logical scaling so that the painter works in device pixels, the unit of
    // layerCentre() and frameRect().
    painter.scale(1.0 / dpiFactor, 1.0 / dpiFactor);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(layerCentre(layer, document));
    painter.rotate(layer.angle);
    const QRectF rect = frameRect(layer, document);
    frame.draw(&painter, rect);
    frame.drawMarkers(&painter, rect);
}
