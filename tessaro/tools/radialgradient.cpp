/*
 * Edits elliptical filters with the mouse and paints their handles over the view. A press on a
 * selected filter asks handleHit what it grabbed and keeps the answer in radialHandle; moves then
 * define a new ellipse around the press point or change the selected one by the step since
 * lastPos, and the release sets the handle back to 6. The ellipse is stored unrotated in image
 * coordinates with its angle beside it, while hit tests and painting work in device pixels,
 * localPoint taking the rotation out.
 */
#include "tools/radialgradient.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QWidget>

#include <cmath>

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"

namespace {

// Half the width of the ellipse's edge band: inside ends this far within the edge, the ring
// begins there and reaches HitDistance beyond it.
constexpr float EdgeInset = 3.75f;

// x² / a² + y² / b² <= 1, false when a semi-axis is zero (no such ellipse to be inside of).
bool insideEllipse(qreal x, qreal y, qreal a, qreal b)
{
    if (a == 0 || b == 0)
        return false;
    return x * x / (a * a) + y * y / (b * b) <= 1;
}

} // namespace

RadialGradient::RadialGradient(QObject *parent)
    : Graduated(parent)
{
    // If the image cannot be loaded, frameMarker stays null and drawUi leaves the side markers
    // out.
    const QImage marker(QStringLiteral(":/icons/resources/icons/frameMarker.png"));
    if (!marker.isNull())
        frameMarker = marker.scaled(qRound(marker.width() * dpiFactor), qRound(marker.height() * dpiFactor),
                                    Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QPixmap rotate(QStringLiteral(":/icons/resources/icons/rotateArrow.png"));
    rotateCursor = QCursor(rotate, rotate.width() / 2, rotate.height() / 2);
}

QPointF RadialGradient::localPoint(QPointF pos, const RegionPreset *region, Document *document) const
{
    if (!region || !document)
        return pos;
    const QTransform &t = document->mainTransform;
    const QRectF &e = region->ellipse;
    const QPointF cv = t.map(QPointF(e.x() + e.width() * 0.5, e.y() + e.height() * 0.5));
    QPointF o = t.map(QPointF(0, 0));
    o.setX(qMax<qreal>(0, o.x()));
    o.setY(qMax<qreal>(0, o.y()));
    const QPointF v = document->mainVisibleRect.topLeft();
    // o and v cancel when the visible rectangle starts at the photo's mapped corner clamped to
    // zero; what remains is the offset from the ellipse's centre.
    const QPointF q = pos - cv - o + v;
    QTransform rot;
    // Undoes the ellipse's turn. With rotate 90, a point 50 pixels below the centre, (0, 50),
    // becomes (50, 0) and so lies to the right in the unrotated frame.
    rot.rotate(-qreal(region->rotate));
    return rot.map(q);
}

int RadialGradient::handleHit(QPointF pos)
{
    Document *doc = currentDoc();
    const RegionPreset *filter = selectedFilter(doc);
    if (!filter)
        return 6;
    const QPointF l = localPoint(pos, filter, doc);
    const QTransform &t = doc->mainTransform;
    const QPointF tl = t.map(filter->ellipse.topLeft());
    const QPointF br = t.map(filter->ellipse.bottomRight());
    const qreal hw = (br.x() - tl.x()) / 2;
    const qreal hh = (br.y() - tl.y()) / 2;
    // The sides are tested before the inside and the ring, because their hit circles overlap both
    // and would otherwise lose to them.
    if (QLineF(l, QPointF(-hw, 0)).length() < HitDistance)
        return 1;
    if (QLineF(l, QPointF(0, -hh)).length() < HitDistance)
        return 3;
    if (QLineF(l, QPointF(hw, 0)).length() < HitDistance)
        return 2;
    if (QLineF(l, QPointF(0, hh)).length() < HitDistance)
        return 4;
    // With hw 100 the inside ends at 96.25 along that axis; the ring tested next reaches from
    // there to 96.25 + HitDistance.
    if (insideEllipse(l.x(), l.y(), hw - EdgeInset, hh - EdgeInset))
        return 0;
    const qreal ring = HitDistance - EdgeInset;
    if (insideEllipse(l.x(), l.y(), hw + ring, hh + ring))
        return 5;
    return 6;
}

Qt::CursorShape RadialGradient::sideCursor(int side, float rotate)
{
    static const int offsets[5] = {0, 90, 270, 0, 180};
    const int offset = side >= 1 && side <= 4 ? offsets[side] : 0;
    // An unturned top handle gives a = 0 and asks for the cursor of 90 degrees; turned by -45 it
    // gives 315 and asks for 135. Bringing a into 0 to 359 keeps 450 - a positive, so the final
    // remainder cannot be negative.
    int a = int(std::trunc(rotate + float(offset))) % 360;
    if (a < 0)
        a += 360;
    // The ellipse turns clockwise: its side's angle, mirrored and turned a quarter, reads the
    // graduated filter's table.
    return sizeCursor((450 - a) % 360);
}

int RadialGradient::filterIndexAt(QPointF pos, Document *document)
{
    const QVector<RegionPreset> *list = regions(document);
    if (!list)
        return -1;
    for (int i = 0; i < list->size(); ++i) {
        // Rotation does not change the distance from the centre, so the angle has no effect here.
        // Where centres overlap, the first filter in the list wins.
        const QPointF l = localPoint(pos, &list->at(i), document);
        if (std::hypot(l.x(), l.y()) < HitDistance)
            return i;
    }
    return -1;
}

void RadialGradient::mousePressEvent(QMouseEvent *event, Document *document)
{
    if (!pressView() || !document)
        return;
    const int found = beginDrag(event, document);
    if (found >= 0)
        selected = found;
    if (selectedFilter(document)) {
        // Selected again, so its values reach the panel.
        selectIndex(selected);
        // Read only after the selection is settled, since handleHit tests nothing but the selected
        // filter.
        radialHandle = handleHit(lastPos);
        if (radialHandle == 0)
            view->setCursor(Qt::ClosedHandCursor);
        else if (radialHandle == 6)
            creating = defining = true;
    } else {
        creating = defining = true;
    }
    emit compute();
}

void RadialGradient::mouseMoveEvent(QMouseEvent *event, Document *document)
{
    if (!view || !document)
        return;
    const QPoint pos = devicePos(event);
    if (pastClick(pos)) {
        if (creating)
            createFilter();
        if (pressed && defining) {
            if (RegionPreset *filter = currentRegion()) {
                const QPointF c = mapToImage(pressPos, document);
                const QPointF p = mapToImage(pos, document);
                // The press point is the centre and the pointer a corner of the bounding
                // rectangle: centre (100, 100) and pointer (130, 120) give x 70, y 80, width 60,
                // height 40.
                filter->ellipse = QRectF(2 * c.x() - p.x(), 2 * c.y() - p.y(), 2 * (p.x() - c.x()),
                                         2 * (p.y() - c.y()));
                emit compute();
            }
        }
    }

    RegionPreset *filter = pressed && radialHandle != 6 ? currentRegion() : nullptr;
    if (filter) {
        // Both points pass through the same localPoint, so its offsets cancel and d is the step
        // along the ellipse's own axes; dividing by viewScale turns it into image pixels.
        const QPointF d = (localPoint(pos, filter, document) - localPoint(lastPos, filter, document))
            / qreal(document->viewScale);
        // Moving uses the step without the rotation taken out, so the centre follows the pointer
        // at any angle.
        const QPointF m = mapToImage(pos, document) - mapToImage(lastPos, document);
        QRectF &e = filter->ellipse;
        switch (radialHandle) {
        case 0: e.translate(m); break;
        // The side handles resize about the fixed centre.
        case 1: e.setWidth(e.width() - 2 * d.x()); e.moveLeft(e.x() + d.x()); break;
        // Growing by twice the step and shifting back by one step holds the centre: x 50, width
        // 200 and a step of 10 give x 40, width 220, with the centre at 150 before and after.
        case 2: e.setWidth(e.width() + 2 * d.x()); e.moveLeft(e.x() - d.x()); break;
        case 3: e.setHeight(e.height() - 2 * d.y()); e.moveTop(e.y() + d.y()); break;
        case 4: e.setHeight(e.height() + 2 * d.y()); e.moveTop(e.y() - d.y()); break;
        case 5: {
            const QPointF i1 = mapToImage(pos, document);
            const QPointF i0 = mapToImage(lastPos, document);
            const QPointF c = e.center();
            // angleTo measures counter-clockwise from 0 to below 360, so from the new line to the
            // old one it yields the clockwise turn. A turn back by 5 degrees arrives as 355: 10 +
            // 355 = 365, which the wrap below brings to 5.
            float rotate = filter->rotate + float(QLineF(i1, c).angleTo(QLineF(i0, c)));
            if (rotate > 180)
                rotate -= 360;
            if (rotate < -180)
                rotate += 360;
            filter->rotate = rotate;
            break;
        }
        default:
            break;
        }
        emit compute();
    }

    if (!pressed) {
        // The centres of all filters come first; the handles are tested for the selected filter
        // only.
        if (filterIndexAt(pos, document) >= 0) {
            view->setCursor(Qt::OpenHandCursor);
        } else {
            const int hit = handleHit(pos);
            const RegionPreset *sel = selectedFilter(document);
            const float rotate = sel ? sel->rotate : 0.0f;
            if (hit == 0)
                view->setCursor(Qt::OpenHandCursor);
            else if (hit >= 1 && hit <= 4)
                view->setCursor(sideCursor(hit, rotate));
            else if (hit == 5)
                view->setCursor(rotateCursor);
            else
                setCrossCursor();
        }
        if (AppConfig::instance().useGpu)
            emit compute();
    }
    // Updated last, because the steps above are measured from the previous position.
    lastPos = pos;
}

void RadialGradient::mouseReleaseEvent(QMouseEvent *event, Document *document)
{
    Q_UNUSED(event)
    if (!view || !document)
        return;
    radialHandle = 6;
    endDrag();
    // A new ellipse drawn up or to the left, or a side handle pulled through the centre, leaves a
    // negative size. Normalizing swaps the edges, so that the left and top handles are on the left
    // and top again.
    if (RegionPreset *filter = currentRegion())
        filter->ellipse = filter->ellipse.normalized();
    emit compute();
}

void RadialGradient::drawUi(QWidget *widget, Document *document)
{
    const QVector<RegionPreset> *list = overlayList(widget, document);
    if (!list)
        return;
    const QTransform &t = document->mainTransform;
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto centred = [&painter](const QImage &image, QPointF at) {
        if (!image.isNull())
            painter.drawImage(at - QRectF(image.rect()).center(), image);
    };
    for (int i = 0; i < list->size(); ++i) {
        const RegionPreset &filter = list->at(i);
        // Every filter starts from a reset transform; otherwise the rotations would add up along
        // the list.
        painter.resetTransform();
        painter.scale(1.0 / dpiFactor, 1.0 / dpiFactor);
        const QPointF tl = t.map(filter.ellipse.topLeft());
        const QPointF br = t.map(filter.ellipse.bottomRight());
        const QRectF rect(tl, br);
        const QPointF c = (tl + br) / 2;
        // Turns about c: the painter applies the last call first, so points go to the origin, are
        // rotated and go back.
        painter.translate(c);
        painter.rotate(qreal(filter.rotate));
        painter.translate(-c);
        if (i != selected) {
            centred(markerNormal, c);
            continue;
        }
        painter.setBrush(Qt::NoBrush);
        drawOutlined(&painter, 255, [&painter, &rect] { painter.drawEllipse(rect); });
        // The markers are left out while a handle is held or a new ellipse is being defined.
        if (radialHandle == 6 && !defining) {
            centred(markerActive, c);
            centred(frameMarker, QPointF(tl.x(), c.y()));
            centred(frameMarker, QPointF(c.x(), tl.y()));
            centred(frameMarker, QPointF(br.x(), c.y()));
            centred(frameMarker, QPointF(c.x(), br.y()));
        }
    }
    restoreCrossCursor(widget);
    painter.end();
}
