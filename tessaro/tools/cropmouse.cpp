// The crop tool's mouse handling: handles resize, inside moves, outside turns the picture; a
// chosen proportion is kept; the rectangle never leaves the turned photo and, straight, snaps to
// its edges.
#include "tools/crop.h"

#include <QCursor>
#include <QLineF>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/presetcompare.h"

namespace {

constexpr double Catch = 10;   // catch distance of handles and edges, device pixels
constexpr double MinSide = 10; // shortest side a resize leaves
constexpr double Snap = 7;     // straight crops snap to the photo's edges within this distance

// Halves go up for negative values too: -2.5 gives -2, where std::round gives -3.
int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

} // namespace

// The view's rectangles are in device pixels, so event positions are scaled first: 101 at
// dpiFactor 1.5 becomes 152.
QPoint Crop::devicePoint(const QMouseEvent *event)
{
    return QPoint(roundHalfUp(event->pos().x() * double(dpiFactor)),
                  roundHalfUp(event->pos().y() * double(dpiFactor)));
}

// The index is the handle's code: hitTest returns it as such and paintFrame draws by it, so this
// clockwise order from the top left has to match the handle constants.
std::array<QPointF, 8> Crop::handlePoints(const QRectF &r)
{
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const double cx = x + w / 2, cy = y + h / 2;
    return {QPointF(x, y),     QPointF(cx, y),     QPointF(x + w, y), QPointF(x + w, cy),
            QPointF(x + w, y + h), QPointF(cx, y + h), QPointF(x, y + h), QPointF(x, cy)};
}

// Later tests override earlier ones: inside or outside, then the sides, then the eight points. For
// a rectangle from (100, 100) to (300, 300), (105, 105) is 7.07 from the corner and gives TopLeft,
// while (108, 108) is 11.3 away and stays Inside. Where points overlap on a tiny rectangle, the
// highest index wins.
int Crop::hitTest(const QRectF &rect, const QPoint &point)
{
    const std::array<QPointF, 8> p = handlePoints(rect);
    const double px = point.x(), py = point.y();
    int result = rect.contains(QPointF(point)) ? Inside : Outside;
    // The side strips stop 10 short of the corners, so a side of 20 or less has no strip and is
    // caught by its points alone.
    if (p[1].y() + Catch < py && py < p[5].y() - Catch) {
        if (p[7].x() - Catch < px && px < p[7].x() + Catch)
            result = Left;
        if (p[3].x() - Catch < px && px < p[3].x() + Catch)
            result = Right;
    }
    if (p[7].x() + Catch < px && px < p[3].x() - Catch) {
        if (p[1].y() - Catch < py && py < p[1].y() + Catch)
            result = Top;
        if (p[5].y() - Catch < py && py < p[5].y() + Catch)
            result = Bottom;
    }
    for (int i = 0; i < 8; ++i) {
        if (QLineF(p[size_t(i)], QPointF(point)).length() <= Catch)
            result = i;
    }
    return result;
}

void Crop::setCursorShape(int handle, bool pressed)
{
    if (!m_view)
        return;
    switch (handle) {
    case TopLeft:
    case BottomRight:
        m_view->setCursor(Qt::SizeFDiagCursor);
        break;
    case TopRight:
    case BottomLeft:
        m_view->setCursor(Qt::SizeBDiagCursor);
        break;
    case Top:
    case Bottom:
        m_view->setCursor(Qt::SizeVerCursor);
        break;
    case Right:
    case Left:
        m_view->setCursor(Qt::SizeHorCursor);
        break;
    case Inside:
        m_view->setCursor(pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        break;
    case Outside:
        // The frame's own cursor: the toolkit's default arrow.
        m_view->setCursor(QCursor());
        break;
    default:
        break;
    }
}

void Crop::refreshCursor()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc || !m_view)
        return;
    // No mouse event is at hand here, so the pointer is read globally and rounded as devicePoint
    // does, to give the same hit.
    const QPoint local = m_view->mapFromGlobal(QCursor::pos());
    const QPoint device(roundHalfUp(local.x() * double(dpiFactor)),
                        roundHalfUp(local.y() * double(dpiFactor)));
    activeHandle = hitTest(viewCropRect(doc), device);
    setCursorShape(activeHandle, false);
}

bool Crop::viewRectInside(Document *document, const QRectF &viewRect) const
{
    return insideRotatedImage(document,
                              mapRectByCorners(viewRect, document->mainTransform.inverted()));
}

// Walks from the press rectangle one pixel at a time, each pass taking whichever of eight steps
// stays in the photo and ends nearest the target, so a blocked move slides along the edge. With 5
// pixels of room on the right of a straight photo, a drag by (30, 20) takes five diagonal steps,
// then fifteen down, and stops at (5, 20).
QRectF Crop::moveSearch(Document *document, const QRectF &target) const
{
    static const QPointF steps[8] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1},
                                     {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    const QPointF goal = target.center();
    const auto distance = [&goal](const QRectF &r) {
        const QPointF d = r.center() - goal;
        return d.x() * d.x() + d.y() * d.y();
    };
    QRectF best = pressRect;
    QRectF current = pressRect;
    // Each pass comes strictly closer, so the search ends; the cap only guards odd inputs.
    for (int pass = 0; pass < 1000000; ++pass) {
        const QRectF previous = current;
        for (const QPointF &step : steps) {
            const QRectF shifted = current.translated(step);
            if (distance(shifted) < distance(best) && viewRectInside(document, shifted))
                best = shifted;
        }
        current = best;
        if (PresetCompare::rectEqual(best, previous))
            break;
    }
    return best;
}

void Crop::mousePressEvent(QMouseEvent *event, Document *document)
{
    const QPoint p = devicePoint(event);
    activeHandle = hitTest(viewCropRect(document), p);
    // buttons() holds every button now down, so a left press with another one held starts no drag
    // either.
    if (event->buttons() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging = true;
    pressPoint = p;
    setCursorShape(activeHandle, true);
    // The drag is computed from this press state, not from the previous event, so rounding does
    // not add up and a limited side follows again once the pointer returns.
    pressRect = viewCropRect(document);
    pressAngle = document->preset.cropPreset.angle;
}

void Crop::mouseMoveEvent(QMouseEvent *event, Document *document)
{
    if (!m_view)
        return;
    const QPoint p = devicePoint(event);
    // Without a drag the move just updates the cursor and the highlight that paintFrame reads, and
    // is ignored so that the parent widget can get it.
    if (!dragging) {
        const int handle = hitTest(viewCropRect(document), p);
        setCursorShape(handle, false);
        highlighted = handle != Outside;
        event->ignore();
        return;
    }

    if (activeHandle != Outside)
        highlighted = true;
    const double dx = p.x() - pressPoint.x();
    const double dy = p.y() - pressPoint.y();
    double x = pressRect.x(), y = pressRect.y(), w = pressRect.width(), h = pressRect.height();

    // The proportion: r and the unit vector of the pair.
    const QSize pair = m_ratio;
    QSize proportion;
    if (pair == QSize(0, -1))
        proportion = document->preset.originImg.size();
    else if (pair.width() > 0 && pair.height() > 0)
        proportion = pair;
    // r stays -1 for a free crop, and the r > 0 tests below then skip the proportion. For 4:3 the
    // unit vector is (0.8, 0.6).
    double r = -1;
    double ux = 0, uy = 0;
    if (proportion.width() > 0 && proportion.height() > 0) {
        r = double(proportion.width()) / proportion.height();
        const float pw = float(proportion.width());
        const float ph = float(proportion.height());
        const float length = std::sqrt(pw * pw + ph * ph);
        ux = pw / length;
        uy = ph / length;
    }

    const auto topLimited = [&] {
        // Taken before y changes, so the opposite side stays put: with y 100, h 200 and dy 250, y
        // stops at 290 and h becomes 10.
        const double bottom = y + h;
        y = std::min(y + dy, y + h - MinSide);
        h = bottom - y;
    };
    const auto bottomLimited = [&] { h = std::max(y + h + dy, y + MinSide) - y; };
    const auto leftLimited = [&] {
        const double right = x + w;
        x = std::min(x + dx, x + w - MinSide);
        w = right - x;
    };
    const auto rightLimited = [&] { w = std::max(x + w + dx, x + MinSide) - x; };
    // Corners keep the length of the freely resized diagonal along the proportion.
    const auto alongProportion = [&](bool keepRight, bool keepBottom) {
        const double right = x + w, bottom = y + h;
        // A free 300 by 400 has a diagonal of 500, so 4:3 turns it into 400 by 300. The flags name
        // the sides that stay put, which are those opposite the dragged corner.
        const double length = std::sqrt(w * w + h * h);
        w = length * ux;
        h = length * uy;
        if (keepRight)
            x = right - w;
        if (keepBottom)
            y = bottom - h;
    };
    // A dragged side sets one length; the other follows from r and changes evenly about the
    // rectangle's middle line.
    const auto widthFromHeight = [&] {
        const double centre = x + w / 2;
        w = r * h;
        x = centre - w / 2;
    };
    const auto heightFromWidth = [&] {
        const double centre = y + h / 2;
        h = w / r;
        y = centre - h / 2;
    };

    switch (activeHandle) {
    case TopLeft:
        topLimited();
        leftLimited();
        if (r > 0)
            alongProportion(true, true);
        break;
    case Top:
        topLimited();
        if (r > 0)
            widthFromHeight();
        break;
    case TopRight:
        topLimited();
        rightLimited();
        if (r > 0)
            alongProportion(false, true);
        break;
    case Right:
        rightLimited();
        if (r > 0)
            heightFromWidth();
        break;
    case BottomRight:
        bottomLimited();
        rightLimited();
        if (r > 0)
            alongProportion(false, false);
        break;
    case Bottom:
        bottomLimited();
        if (r > 0)
            widthFromHeight();
        break;
    case BottomLeft:
        bottomLimited();
        leftLimited();
        if (r > 0)
            alongProportion(true, false);
        break;
    case Left:
        leftLimited();
        if (r > 0)
            heightFromWidth();
        break;
    case Inside: {
        const QRectF target = pressRect.translated(dx, dy);
        const QRectF moved = viewRectInside(document, target) ? target
                                                               : moveSearch(document, target);
        x = moved.x();
        y = moved.y();
        w = moved.width();
        h = moved.height();
        break;
    }
    case Outside: {
        // Turn the picture by the pointer's turn around the view centre.
        const QPointF centre(roundHalfUp(((m_view->width() - 1) / 2) * double(dpiFactor)),
                             roundHalfUp(((m_view->height() - 1) / 2) * double(dpiFactor)));
        // angleTo runs from 0 to 360 counter-clockwise, here from the pointer's line back to the
        // press line, so a clockwise turn counts up. From 0, a turn of 30 the other way gives 330
        // and is brought back to -30.
        float angle = pressAngle
            + float(QLineF(QPointF(p), centre).angleTo(QLineF(QPointF(pressPoint), centre)));
        if (angle > 180)
            angle -= 360;
        if (angle < -180)
            angle += 360;
        document->preset.cropPreset.angle = angle;
        emit presetShown(document->preset);
        rotateAndUpdate(angle);
        break;
    }
    default:
        break;
    }

    // An unturned photo has its sides parallel to the view's axes, so the rectangle can be cut to
    // it side by side. With the photo's left at 100, x 80 and w 300 become 100 and 280, the right
    // side staying where it was.
    if (document->preset.cropPreset.angle == 0.0f) {
        const QRectF image = mapRectByCorners(QRectF(document->preset.originImg.rect()),
                                              document->mainTransform);
        const double ix = image.x(), iy = image.y(), iw = image.width(), ih = image.height();
        if (x < ix) {
            w -= ix - x;
            x = ix;
        }
        if (x + w > ix + iw)
            w = ix + iw - x;
        if (y < iy) {
            h -= iy - y;
            y = iy;
        }
        if (y + h > iy + ih)
            h = iy + ih - y;
        // Snapping follows the cutting and also keeps the opposite side: with the photo's left at
        // 100, x 105 becomes 100 and w grows by 5.
        if (ix - Snap < x && x < ix + Snap) {
            w -= ix - x;
            x = ix;
        }
        if (ix + iw - Snap < x + w && x + w < ix + iw + Snap)
            w = ix + iw - x;
        if (iy - Snap < y && y < iy + Snap) {
            h -= iy - y;
            y = iy;
        }
        if (iy + ih - Snap < y + h && y + h < iy + ih + Snap)
            h = iy + ih - y;
    }

    const QRectF candidate(x, y, w, h);
    // A candidate reaching past the turned photo is dropped and the last stored rectangle stays.
    // After a turn the candidate comes from the press rectangle. workingRect keeps the size that
    // refitToRatio scales back up to.
    if (viewRectInside(document, candidate)) {
        setDocumentCropRect(document, candidate);
        workingRect = document->preset.cropPreset.rect;
    }
    setCursorShape(activeHandle, true);
}

void Crop::mouseReleaseEvent(QMouseEvent *event, Document *document)
{
    setCursorShape(hitTest(viewCropRect(document), devicePoint(event)), false);
    // dragging is read before it is cleared, so a release without a drag is passed on.
    event->setAccepted(dragging);
    dragging = false;
    workingRect = document->preset.cropPreset.rect;
}
