/*
 * Adds, selects, edits and draws the text and sticker layers of the document. Both kinds live in
 * one list, and a non-empty sticker path decides which set of position, angle and size fields
 * counts. A press picks a layer and records its starting state, each move computes the new state
 * from that record, and the release turns the whole drag into one undo step. Hit tests and drawing
 * share one scheme: the frame is a rectangle centred on (0, 0), and the pointer is turned into
 * that layer system by layerCentre and mapToLayer.
 */
#include "tools/label.h"

#include "app/globals.h"
#include "app/logcolors.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/preset.h"
#include "render/labelpainter.h"
#include "io/guardedimage.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QWidget>

#include <cmath>

namespace {

// Negative coordinates become 0: an image scrolled past the left or top border counts as starting
// at that border.
QPointF clampedOrigin(const QTransform &transform)
{
    const QPointF o = transform.map(QPointF(0, 0));
    return QPointF(std::max<qreal>(0, o.x()), std::max<qreal>(0, o.y()));
}

// Rounds to whole logical pixels before scaling, so 10.4 at a factor of 1.5 gives 15 and not 16.
// Press, move and release all use it, which keeps their differences consistent.
QPoint devicePoint(const QPointF &logical)
{
    return QPoint(qRound(qRound(logical.x()) * dpiFactor), qRound(qRound(logical.y()) * dpiFactor));
}

bool isSticker(const LabelPreset &layer) { return !layer.sticker.isEmpty(); }

} // namespace

int Label::maxTextSize = 800;

Label::Label(QObject *parent) : CanvasTool(parent) {}

Label::~Label() = default;

// --- Tool geometry ---

QWidget *Label::viewWidget()
{
    if (!widget)
        widget = activeView();
    return widget;
}

// Swaps the clamped image origin for the corner of the visible rectangle. With a scale of 0.5 and
// an offset of (40, -30), the point (200, 100) maps to (140, 20); less the clamped origin (40, 0)
// that is (100, 20), and a visible rectangle starting at (40, 0) brings it back to (140, 20).
QPointF Label::layerCentre(const LabelPreset &layer, Document *document) const
{
    const QPointF p = isSticker(layer) ? layer.stickerPos : layer.pos;
    return document->mainTransform.map(p) - clampedOrigin(document->mainTransform)
        + document->mainVisibleRect.topLeft();
}

// The rectangle is in device pixels, unrotated and centred on (0, 0). Sticker sizes are stored in
// image pixels, hence the view scale.
QRectF Label::frameRect(const LabelPreset &layer, Document *document) const
{
    const qreal s = document->viewScale;
    if (isSticker(layer)) {
        const qreal w = layer.stickerSize.width() * s;
        const qreal h = layer.stickerSize.height() * s;
        return QRectF(-w / 2, -h / 2, w, h);
    }
    // Text can only be measured with a painter, and a hit test has none at hand; a one-pixel image
    // serves as its device.
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&one);
    const QRectF b = LabelPainter::textBounds(layer.text, LabelPainter::layerFont(layer, s),
                                              LabelPainter::textFlags(layer), painter);
    return QRectF(-b.width() / 2, -b.height() / 2, b.width(), b.height());
}

// Moves the layer's centre to the origin first and then undoes its rotation. For a layer turned by
// 90 degrees, a point 10 below the centre becomes (10, 0), on the layer's own right side.
QPointF Label::mapToLayer(const QPointF &point, const LabelPreset &layer, Document *document) const
{
    QTransform back;
    back.rotate(-(isSticker(layer) ? layer.stickerAngle : layer.angle));
    return back.map(point - layerCentre(layer, document));
}

int Label::hitLayer(const LabelPreset &layer, const QPointF &point, bool pressedCursor, float angle,
                    Document *document)
{
    return frame.hitTest(frameRect(layer, document), mapToLayer(point, layer, document), widget,
                         pressedCursor, angle, isSticker(layer));
}

// `point` is in logical pixels and is converted here, unlike the point given to hitLayer.
int Label::labelAt(const QPoint &point, bool pressedCursor)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return -1;
    // Fills `widget` when nothing has been drawn yet, because hitLayer passes that member on as it
    // is.
    viewWidget();
    const QPointF p = devicePoint(point);
    int answer = -1;
    const QVector<LabelPreset> &layers = doc->preset.labelPresets;
    // Stickers are tried first and texts second, and a later hit replaces an earlier one. So a
    // text wins over a sticker wherever they stand in the list, and within a kind the higher index
    // wins: a text at 0 beats a sticker at 2.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < layers.size(); ++i) {
            if (isSticker(layers.at(i)) != (pass == 0))
                continue;
            if (hitLayer(layers.at(i), p, pressedCursor, 0, doc) <= TransformFrame::Inside)
                answer = i;
        }
    }
    return answer;
}

// The new layer becomes the selected one. The returned pointer holds only until the list changes
// again.
LabelPreset *Label::appendLabel(const LabelPreset &layer)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return nullptr;
    doc->preset.labelPresets.append(layer);
    selectedIndex = doc->preset.labelPresets.size() - 1;
    return &doc->preset.labelPresets.last();
}

// Also repairs the selection: an index that no longer fits the current document's list is set to
// -1, so callers need to check only for null. The pointer must not be kept across a change of the
// list.
LabelPreset *Label::selectedLabel()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return nullptr;
    if (selectedIndex < 0 || selectedIndex >= doc->preset.labelPresets.size()) {
        selectedIndex = -1;
        return nullptr;
    }
    return &doc->preset.labelPresets[selectedIndex];
}

// Copies the panel's values into the selected layer. Position, sticker size and sticker angle are
// left out because they belong to the layer itself and are set when it is added or dragged.
void Label::updateSelected(Document *document)
{
    if (!document)
        return;
    LabelPreset *layer = selectedLabel();
    if (!layer)
        return;
    const LabelPreset &c = document->preset.currentLabel;
    layer->text = c.text;
    layer->color = c.color;
    layer->font = c.font;
    layer->left = c.left;
    layer->right = c.right;
    layer->center = c.center;
    layer->bold = c.bold;
    layer->italic = c.italic;
    layer->underline = c.underline;
    layer->strikeout = c.strikeout;
    layer->opacity = c.opacity;
    layer->size = c.size;
    layer->angle = c.angle;
    layer->outline = c.outline;
    layer->outlineColor = c.outlineColor;
    layer->shadowOpacity = c.shadowOpacity;
    layer->shadowSoftness = c.shadowSoftness;
    layer->shadowColor = c.shadowColor;
    layer->shadowAngle = c.shadowAngle;
    layer->shadowShift = c.shadowShift;
    if (isSticker(*layer)) {
        // An empty panel sticker would turn the sticker into a text.
        if (!c.sticker.isEmpty())
            layer->sticker = c.sticker;
        layer->stickerOpacity = c.stickerOpacity;
    }
}

// --- Layer commands ---

void Label::addLabel()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // Emitted before currentLabel is read, so what a directly connected slot writes there still
    // reaches the new layer.
    emit addingLabel();
    LabelPreset layer = doc->preset.currentLabel;
    layer.text = LabelPreset().text;
    layer.angle = 0;
    // The centre of the visible area, mapped back to image coordinates, so the label appears in
    // sight however the picture is zoomed or scrolled.
    layer.pos = doc->mainTransform.inverted().map(doc->mainVisibleRect.center());
    // The panel's preset may carry a sticker path, and with one left in place the new layer would
    // be taken for a sticker.
    layer.sticker.clear();
    LabelPreset *added = appendLabel(layer);
    emit updateGui(*added);
    engine->moved(true);
    emit checkLabelButtons();
    emit setEnableControl(true);
    emit labelMode();
    // Each layer command is an undo step of its own: the click that asked for it schedules none.
    engine->addToHistory();
}

void Label::addSticker()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    UsageTracker::instance()->reportEvent(QStringLiteral("Sticker"));
    LabelPreset layer = doc->preset.currentLabel;
    layer.stickerAngle = 0;
    const QRectF visible = doc->mainVisibleRect;
    layer.stickerPos = doc->mainTransform.inverted().map(visible.center());

    const QImage picture = GuardedImage::load(layer.sticker);
    if (picture.isNull())
        qDebug().noquote() << LogColor::Warning << layer.sticker << "not found";
    QSizeF size(0, 0);
    if (!picture.isNull()) {
        // The picture is fitted into a quarter of the visible width and height, then converted to
        // image pixels. With 800 x 600 visible, a 1000 x 500 picture fits the 200 x 150 box as 200
        // x 100, and at a view scale of 0.5 it is stored as 400 x 200. frameRect multiplies by the
        // scale again.
        const QSize fitted = picture.size().scaled(
            QSize(qRound(visible.width() * 0.25), qRound(visible.height() * 0.25)),
            Qt::KeepAspectRatio);
        const qreal s = doc->viewScale;
        if (s > 0)
            size = QSizeF(fitted.width() / s, fitted.height() / s);
    }
    layer.stickerSize = size;
    LabelPreset *added = appendLabel(layer);
    emit updateGui(*added);
    engine->moved(true);
    emit checkLabelButtons();
    emit stickerMode();
    engine->addToHistory();
}

void Label::deleteLabel()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // The history gets an entry only when a layer was removed; a Delete key without a selection
    // just refreshes the buttons.
    if (selectedIndex >= 0 && selectedIndex < doc->preset.labelPresets.size()) {
        doc->preset.labelPresets.remove(selectedIndex);
        // Without this the index would pass to the layer that moves up into the gap.
        selectedIndex = -1;
        handle = TransformFrame::Nothing;
        engine->moved(true);
        emit setEnableControl(false);
        engine->addToHistory();
    }
    emit checkLabelButtons();
}

// The selection index is left alone; the next selectedLabel() finds it out of range and sets it to
// -1.
void Label::reset()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    doc->preset.labelPresets.clear();
    emit checkLabelButtons();
}

void Label::resetSelection()
{
    selectedIndex = -1;
    handle = TransformFrame::Nothing;
}

// --- Mouse and keys ---

void Label::mousePressEvent(QMouseEvent *event, Document *document)
{
    if (!event || !document)
        return;
    Engine::instance()->setHistogramUpdates(false);
    const QPoint P = devicePoint(event->localPos());
    // The layer already selected is tested first, so its handles can be grabbed even where another
    // layer lies over them. Only a press outside its frame gives the selection up and lets labelAt
    // look for another.
    if (LabelPreset *layer = selectedLabel()) {
        handle = hitLayer(*layer, P, true,
                          isSticker(*layer) ? layer->stickerAngle : layer->angle, document);
        if (handle == TransformFrame::Nothing)
            selectedIndex = -1;
    }
    if (!selected()) {
        selectedIndex = labelAt(QPoint(qRound(event->localPos().x()), qRound(event->localPos().y())),
                                true);
        if (widget)
            widget->setCursor(Qt::ClosedHandCursor);
        if (LabelPreset *layer = selectedLabel()) {
            // A layer picked by this press starts out being moved, even if the press fell on one
            // of its corners; its other handles work from the next press on.
            handle = TransformFrame::Inside;
            emit updateGui(*layer);
        }
        emit checkLabelButtons();
    }
    pressed = true;
    dragged = false;
    pressPoint = P;
    LabelPreset *layer = selectedLabel();
    if (!layer) {
        emit setEnableControl(false);
    } else if (isSticker(*layer)) {
        // Moves are computed from these values and pressPoint, not from the previous move, so
        // rounding and clamping do not add up during a drag.
        startAngle = layer->stickerAngle;
        startPos = layer->stickerPos;
        startStickerSize = layer->stickerSize;
        emit stickerMode();
    } else {
        startAngle = layer->angle;
        startPos = layer->pos;
        startSize = layer->size;
        emit setEnableControl(true);
        emit labelMode();
    }
}

void Label::mouseMoveEvent(QMouseEvent *event, Document *document)
{
    if (!event || !document)
        return;
    LabelPreset *layer = selectedLabel();
    if (!layer)
        return;
    const bool sticker = isSticker(*layer);
    const float angle = sticker ? layer->stickerAngle : layer->angle;
    const QPoint P = devicePoint(event->localPos());
    QPointF b = mapToLayer(P, *layer, document);
    QPointF a = mapToLayer(pressPoint, *layer, document);
    // With no button down the frame is only tested for the pointer's position, and the layer stays
    // unchanged.
    if (!pressed) {
        frame.hitTest(frameRect(*layer, document), b, widget, false, angle, sticker);
        return;
    }
    const qreal s = document->viewScale;
    if (handle == TransformFrame::Inside) {
        // The device-pixel movement is divided by the view scale to get image pixels: 30 pixels at
        // a scale of 0.5 move the layer by 60.
        const QPointF d = QPointF(P - pressPoint) / s;
        (sticker ? layer->stickerPos : layer->pos) = startPos + d;
    } else if (handle >= TransformFrame::TopLeft && handle <= TransformFrame::Left) {
        // Size and position return to their values at the press before the new size is worked out,
        // so the layer scales about an unmoved centre.
        if (sticker) {
            layer->stickerSize = startStickerSize;
            layer->stickerPos = startPos;
        } else {
            layer->size = startSize;
            layer->pos = startPos;
        }
        a = mapToLayer(pressPoint, *layer, document);
        b = mapToLayer(P, *layer, document);
        if (!sticker) {
            const float da = float(std::hypot(a.x(), a.y()));
            const float db = float(std::hypot(b.x(), b.y()));
            // A press on the very centre gives no scale: the drag is ignored.
            if (da > 0) {
                // The text grows with the pointer's distance from the centre: a press 50 away
                // dragged to 75 gives 1.5, so size 40 becomes 60. The result is kept between 1 and
                // maxTextSize.
                const float r = db / da;
                float size = startSize + startSize * (r - 1);
                size = std::max(size, 1.0f);
                size = std::min(size, float(maxTextSize));
                if (std::isfinite(size))
                    layer->size = size;
            }
        } else {
            // Each axis scales by its own ratio: with a width of 200, a press at x = 100 dragged
            // to 130 gives 260. The opposite side moves as well, as the centre is fixed.
            qreal w = startStickerSize.width() * (b.x() / a.x());
            qreal h = startStickerSize.height() * (b.y() / a.y());
            // An edge handle changes one dimension only. The other ratio may divide by almost
            // zero, as when the top edge is pressed near its middle, so it has to be replaced
            // before the finite check below.
            if (handle == TransformFrame::Top || handle == TransformFrame::Bottom)
                w = startStickerSize.width();
            if (handle == TransformFrame::Right || handle == TransformFrame::Left)
                h = startStickerSize.height();
            if (std::isfinite(w) && std::isfinite(h)) {
                const QSize limit = document->preset.mainImg.size();
                // Dragging across the centre makes the ratio negative; the absolute value keeps
                // the size positive. The limits are 1 and the size of the document's main image.
                w = std::min(std::max(std::abs(w), 1.0), qreal(limit.width()));
                h = std::min(std::max(std::abs(h), 1.0), qreal(limit.height()));
                layer->stickerSize = QSizeF(w, h);
            }
        }
    } else if (handle == TransformFrame::Rotate) {
        // Both points have the layer's current angle taken out, which does not change the angle
        // between them, so v is the full clockwise turn since the press, from 0 up to 360.
        const float v = float(QLineF(b, QPointF(0, 0)).angleTo(QLineF(a, QPointF(0, 0))));
        float value = startAngle + v;
        // Brings the angle back into -180 to 180: a start of 170 and a turn of 30 give 200, stored
        // as -160.
        if (value > 180)
            value -= 360;
        if (value < -180)
            value += 360;
        (sticker ? layer->stickerAngle : layer->angle) = value;
    }
    dragged = true;
    emit updateGui(*layer);
    Engine::instance()->moved(true);
}

void Label::mouseReleaseEvent(QMouseEvent *event, Document *document)
{
    // Comes before the checks on event and document, so that the updates stopped by the press
    // resume in either case.
    Engine::instance()->setHistogramUpdates(true);
    if (event && document) {
        if (LabelPreset *layer = selectedLabel())
            hitLayer(*layer, devicePoint(event->localPos()), false,
                     isSticker(*layer) ? layer->stickerAngle : layer->angle, document);
    }
    pressed = false;
    Engine::instance()->moved(true);
    // A finished move, scale or turn is one undo step; the release that ends a press schedules
    // none, and a click that only selects records nothing.
    if (dragged) {
        dragged = false;
        Engine::instance()->addToHistory();
    }
}

void Label::keyPressEvent(QKeyEvent *event, Document *)
{
    if (event && event->key() == Qt::Key_Delete)
        deleteLabel();
}

void Label::drawUi(QWidget *view, Document *document)
{
    // The view drawn last becomes the one used for hit tests and cursors.
    widget = view;
    if (!view || !document)
        return;
    LabelPreset *layer = selectedLabel();
    if (!layer)
        return;
    QPainter painter(view);
    painter.scale(1.0 / dpiFactor, 1.0 / dpiFactor);
    const bool sticker = isSticker(*layer);
    QRectF rect;
    if (sticker) {
        rect = frameRect(*layer, document);
    } else {
        // Measures with the painter that draws on the view, where frameRect would use its
        // one-pixel image.
        const QRectF b = LabelPainter::textBounds(
            layer->text, LabelPainter::layerFont(*layer, document->viewScale),
            LabelPainter::textFlags(*layer), painter);
        rect = QRectF(-b.width() / 2, -b.height() / 2, b.width(), b.height());
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The translation must precede the rotation: the layer then turns about its own centre,
    // matching mapToLayer, which undoes the two in reverse order.
    painter.translate(layerCentre(*layer, document));
    painter.rotate(sticker ? layer->stickerAngle : layer->angle);
    frame.draw(&painter, rect);
    if (sticker)
        frame.drawMarkers(&painter, rect);
}
