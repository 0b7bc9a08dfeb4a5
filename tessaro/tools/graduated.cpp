/*
 * Lets the user place and adjust fading filters with the mouse. drawUi stores the view that the
 * other methods measure against, and it draws the selected filter through the same spanLine
 * geometry that handleHit tests. A press fixes `handle` for the whole drag, each move changes the
 * filter's two points by the step since lastPos, and the release sets the handle back to 4. Hits
 * are tested in device pixels, while the points are kept in image coordinates, so they pass
 * through mainTransform or mapToImage on the way.
 */
#include "tools/graduated.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QWidget>

#include <cmath>
#include <limits>

#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"

namespace {

// The unit vector of v; (0, 0) for a zero vector.
QPointF unit(QPointF v)
{
    const qreal length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF(0, 0);
}

// An exact comparison is enough: unit() returns exactly (0, 0) for a zero vector and a vector of
// length 1 otherwise.
bool isZero(QPointF v)
{
    return v.x() == 0 && v.y() == 0;
}

} // namespace

Graduated::Graduated(QObject *parent)
    : SpotRemoval(parent)
{
}

// The result points into the document's list and must not be kept across an insertion or removal
// there.
const RegionPreset *Graduated::selectedFilter(Document *document) const
{
    const QVector<RegionPreset> *list = regions(document);
    if (!list || selected < 0 || selected >= list->size())
        return nullptr;
    return &list->at(selected);
}

void Graduated::takeParameters(Document *document)
{
    if (RegionPreset *region = currentRegion())
        copyRegionParameters(region, document, false);
}

// Measures to the midpoint of the two mapped ends in device pixels, so the reach on screen does
// not change with the zoom. Where several centres are in reach, the lowest index wins.
int Graduated::filterIndexAt(QPointF pos, Document *document)
{
    const QVector<RegionPreset> *list = regions(document);
    if (!list)
        return -1;
    const QTransform &t = document->mainTransform;
    for (int i = 0; i < list->size(); ++i) {
        const QPointF c = (t.map(list->at(i).startPoint) + t.map(list->at(i).finishPoint)) / 2;
        if (QLineF(c, pos).length() < HitDistance)
            return i;
    }
    return -1;
}

RegionPreset *Graduated::regionAt(QPointF pos)
{
    Document *doc = currentDoc();
    const int index = filterIndexAt(pos, doc);
    // An index of 0 or more implies that regions(doc) is not null, since filterIndexAt returns -1
    // without a list.
    return index < 0 ? nullptr : &(*regions(doc))[index];
}

QLineF Graduated::spanLine(QPointF p, QPointF d) const
{
    if (isZero(d))
        return QLineF();
    // Without a view both sizes are 0 and the two ends coincide; pointLineDistance then answers
    // infinity, so no line can be hit.
    const float w = view ? float(view->width()) * dpiFactor : 0.0f;
    const float h = view ? float(view->height()) * dpiFactor : 0.0f;
    const float px = float(p.x()), py = float(p.y()), dx = float(d.x()), dy = float(d.y());
    // Solves (q - p) · d = 0 for y at the left and right borders. With p = (100, 50), d = (0.6,
    // 0.8) and a width of 800 the ends are (0, 125) and (800, -475); an end may lie outside the
    // view. For |dy| up to 0.5 a unit vector has |dx| of at least 0.86, so the other form, solved
    // for x at the top and bottom, never divides by a value near zero.
    if (std::abs(dy) > 0.5f)
        return QLineF(0, py - dx * (0 - px) / dy, w, py - dx * (w - px) / dy);
    return QLineF(px - dy * (0 - py) / dx, 0, px - dy * (h - py) / dx, h);
}

float Graduated::pointLineDistance(QPointF p, const QLineF &l)
{
    const float length = float(l.length());
    if (!(length > 0))
        return std::numeric_limits<float>::infinity();
    const QPointF a = p - l.p1();
    const QPointF b = l.p2() - l.p1();
    // The cross product is the area of the parallelogram over l, and dividing by the length leaves
    // its height. For l from (0, 0) to (10, 0) and p = (3, 4) that is 40 / 10 = 4.
    return std::abs(float(a.x()) * float(b.y()) - float(a.y()) * float(b.x())) / length;
}

// The order of the tests decides overlaps. The centre comes first because the middle line runs
// through it and would otherwise hide it; on a short filter whose lines lie closer than the hit
// distance, the start line wins over the middle and the middle over the finish.
int Graduated::handleHit(QPointF pos)
{
    Document *doc = currentDoc();
    const RegionPreset *filter = selectedFilter(doc);
    if (!filter)
        return 4;
    const QTransform &t = doc->mainTransform;
    const QPointF s = t.map(filter->startPoint);
    const QPointF f = t.map(filter->finishPoint);
    const QPointF dir = unit(s - f);
    // A filter whose ends coincide has no direction and so no lines to grab.
    if (isZero(dir))
        return 4;
    const QPointF c = (s + f) / 2;
    if (QLineF(pos, c).length() < HitDistance)
        return 3;
    if (pointLineDistance(pos, spanLine(s, dir)) < HitDistance)
        return 0;
    if (pointLineDistance(pos, spanLine(c, dir)) < HitDistance)
        return 1;
    if (pointLineDistance(pos, spanLine(f, dir)) < HitDistance)
        return 2;
    return 4;
}

// The order matters: the light pen covers the middle of the dark one, which leaves a dark rim of
// (2.4 - 1.5) / 2 = 0.45 logical pixels on each side with the default widths. `shape` runs twice
// and must draw the same both times.
void Graduated::drawOutlined(QPainter *painter, int strength, const std::function<void()> &shape) const
{
    painter->setPen(QPen(darkColor(strength), darkWidth * dpiFactor));
    shape();
    painter->setPen(QPen(lightColor(strength), lightWidth * dpiFactor));
    shape();
}

void Graduated::drawFilterLine(QPainter *painter, const QLineF &line, int strength) const
{
    if (line.isNull())
        return;
    drawOutlined(painter, strength, [painter, &line] { painter->drawLine(line); });
}

Qt::CursorShape Graduated::sizeCursor(qreal a)
{
    if ((a > 22.5 && a <= 67.5) || (a > 202.5 && a <= 247.5))
        return Qt::SizeBDiagCursor;
    if ((a > 67.5 && a <= 112.5) || (a > 247.5 && a <= 292.5))
        return Qt::SizeVerCursor;
    if ((a > 112.5 && a <= 157.5) || (a > 292.5 && a <= 337.5))
        return Qt::SizeFDiagCursor;
    return Qt::SizeHorCursor;
}

void Graduated::setSizeCursorByAngle()
{
    Document *doc = currentDoc();
    const RegionPreset *filter = selectedFilter(doc);
    if (!filter || !view)
        return;
    const QTransform &t = doc->mainTransform;
    view->setCursor(sizeCursor(QLineF(t.map(filter->startPoint), t.map(filter->finishPoint)).angle()));
}

void Graduated::setCrossCursor()
{
    if (crossCursor.isNull()) {
        crossCursor = QImage(15, 15, QImage::Format_ARGB32);
        crossCursor.fill(Qt::transparent);
        QPainter painter(&crossCursor);
        const int end = crossCursor.width() - 2;
        // White, 3 wide, goes first and black, 1 wide, on top, so the cross shows on dark and
        // light pictures alike. The lines meet at (7, 7), which is also the hot spot below.
        for (const auto &pen : {QPen(Qt::white, 3), QPen(Qt::black, 1)}) {
            painter.setPen(pen);
            painter.drawLine(1, 7, end, 7);
            painter.drawLine(7, 1, 7, end);
        }
    }
    if (view)
        view->setCursor(QCursor(QPixmap::fromImage(crossCursor), 7, 7));
}

// Histogram updates stay off from here until endDrag switches them on again, so each press needs
// its release.
int Graduated::beginDrag(QMouseEvent *event, Document *document)
{
    Engine::instance()->setHistogramUpdates(false);
    pressed = true;
    lastPos = pressPos = devicePos(event);
    return filterIndexAt(lastPos, document);
}

// Exactly 15 pixels still count as a click: a move of (9, 12) does, one of (12, 12), about 17,
// does not.
bool Graduated::pastClick(QPoint pos) const
{
    const QPoint moved = pos - pressPos;
    return std::hypot(moved.x(), moved.y()) > HitDistance;
}

// Clearing `creating` limits a drag to one new filter; `defining` stays set, so the following
// moves go on placing its finish point.
RegionPreset *Graduated::createFilter()
{
    addRegion();
    selectIndex(selected);
    creating = false;
    return currentRegion();
}

const QVector<RegionPreset> *Graduated::overlayList(QWidget *widget, Document *document)
{
    view = widget;
    if (!widget || !document)
        return nullptr;
    return regions(document);
}

void Graduated::restoreCrossCursor(QWidget *widget)
{
    if (widget->cursor().shape() == Qt::BlankCursor && !Engine::instance()->panning)
        setCrossCursor();
}

// Only a closed hand is changed; a size cursor left by a rotation stays until the next hover.
void Graduated::endDrag()
{
    Engine::instance()->setHistogramUpdates(true);
    pressed = defining = creating = false;
    pressPos = QPoint(-100, -100);
    if (view->cursor().shape() == Qt::ClosedHandCursor)
        view->setCursor(Qt::OpenHandCursor);
}

void Graduated::mousePressEvent(QMouseEvent *event, Document *document)
{
    if (!pressView() || !document)
        return;
    const int found = beginDrag(event, document);
    // Selecting comes before handleHit, which looks at the selected filter alone: a press on
    // another filter's centre selects it and can move it in the same drag, but its lines cannot be
    // grabbed until it is selected.
    if (found >= 0) {
        selectIndex(found);
        emit compute();
    }
    handle = handleHit(lastPos);
    if (handle == 0 || handle == 2 || handle == 3)
        view->setCursor(Qt::ClosedHandCursor);
    else if (handle == 4)
        creating = defining = true;
}

void Graduated::mouseMoveEvent(QMouseEvent *event, Document *document)
{
    if (!view || !document)
        return;
    const QPoint pos = devicePos(event);
    bool hover = !pressed;
    // Nothing is created until the drag is longer than a click, so a plain click on empty space
    // adds no filter. The start point is then taken from the press and not from the current
    // position, which is already more than 15 pixels away.
    if (pastClick(pos)) {
        if (creating) {
            if (RegionPreset *filter = createFilter())
                filter->startPoint = mapToImage(pressPos, document);
        }
        if (selected >= 0 && defining && pressed) {
            if (RegionPreset *filter = currentRegion()) {
                filter->finishPoint = mapToImage(pos, document);
                emit compute();
            }
        }
    }

    RegionPreset *filter = pressed && handle != 4 ? currentRegion() : nullptr;
    if (filter) {
        const QTransform &t = document->mainTransform;
        const QPointF s = t.map(filter->startPoint);
        const QPointF f = t.map(filter->finishPoint);
        switch (handle) {
        case 0:
        case 2: {
            // Only the part of the movement along the filter's direction counts.
            QTransform rot;
            // QLineF angles run counter-clockwise on screen and QTransform turns clockwise, so
            // this turn lays the direction from s to f on the x axis and u is the signed step
            // along it. For a filter pointing straight down the angle is 270, and a movement of
            // (5, 20) gives u = 20.
            rot.rotate(QLineF(s, f).angle());
            const qreal u = rot.map(QPointF(pos - lastPos)).x();
            const QPointF dir = unit(f - s);
            if (handle == 0)
                filter->startPoint = mapToImage(s + dir * u, document);
            else
                filter->finishPoint = mapToImage(f + dir * u, document);
            break;
        }
        case 1: {
            const QPointF c = (s + f) / 2;
            // The angle from the new pointer direction back to the old one, counter-clockwise,
            // equals the clockwise turn the pointer made, which is what rotate() expects. Going
            // from 100 right of the centre to 100 below it gives 90. Both ends turn about c, so
            // the centre stays in place.
            const qreal angle = QLineF(pos, c).angleTo(QLineF(lastPos, c));
            QTransform rot;
            rot.rotate(angle);
            filter->startPoint = mapToImage(c + rot.map(s - c), document);
            filter->finishPoint = mapToImage(c + rot.map(f - c), document);
            setSizeCursorByAngle();
            break;
        }
        case 3: {
            // The ends are stored in image coordinates, so both pointer positions are mapped
            // before they are subtracted. Equal shifts keep the filter's length and direction.
            const QPointF d = mapToImage(pos, document) - mapToImage(lastPos, document);
            filter->startPoint += d;
            filter->finishPoint += d;
            break;
        }
        default:
            break;
        }
        emit compute();
    }

    if (hover) {
        if (filterIndexAt(pos, document) >= 0) {
            view->setCursor(Qt::OpenHandCursor);
        } else {
            switch (handleHit(pos)) {
            case 1: setSizeCursorByAngle(); break;
            case 4: setCrossCursor(); break;
            default: view->setCursor(Qt::OpenHandCursor); break;
            }
        }
    }
    // The steps above are relative to the previous event, so this must come after them.
    lastPos = pos;
}

void Graduated::mouseReleaseEvent(QMouseEvent *event, Document *document)
{
    Q_UNUSED(event)
    if (!view || !document)
        return;
    handle = 4;
    endDrag();
    emit compute();
}

void Graduated::drawUi(QWidget *widget, Document *document)
{
    const QVector<RegionPreset> *list = overlayList(widget, document);
    if (!list)
        return;
    const QTransform &t = document->mainTransform;
    QPainter painter(widget);
    painter.scale(1.0 / dpiFactor, 1.0 / dpiFactor);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < list->size(); ++i) {
        const QPointF s = t.map(list->at(i).startPoint);
        const QPointF f = t.map(list->at(i).finishPoint);
        const QPointF c = (s + f) / 2;
        if (i != selected) {
            painter.drawImage(c - QRectF(markerNormal.rect()).center(), markerNormal);
            continue;
        }
        const QPointF dir = unit(s - f);
        if (!isZero(dir)) {
            // The falling strengths tell the start line from the finish line: the light pen's
            // default alphas are 255, 205 and 155.
            drawFilterLine(&painter, spanLine(s, dir), 255);
            drawFilterLine(&painter, spanLine(c, dir), 205);
            drawFilterLine(&painter, spanLine(f, dir), 155);
        }
        painter.drawImage(c - QRectF(markerActive.rect()).center(), markerActive);
    }
    restoreCrossCursor(widget);
    painter.end();
}
