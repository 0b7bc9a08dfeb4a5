/*
 * Draws a layer's frame and finds the handle under the pointer, taking the positions for both from
 * handlePoint and rotatePoint, so a marker is grabbed where it is drawn. Codes 0 to 7 run
 * clockwise from the top left, corners even and edge midpoints odd; the loops in steps of two and
 * the HandleAngle table depend on that order. The frame rectangle comes in with each call and is
 * not stored.
 */
#include "gui/transformframe.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QVector2D>
#include <QWidget>
#include <cmath>

#include "app/globals.h"

namespace {

const char RotateCursorPath[] = ":/icons/resources/icons/rotateArrow.png";
const char RotateMarkerPath[] = ":/icons/resources/icons/frameRotateMarker.png";
const char FrameMarkerPath[] = ":/icons/resources/icons/frameMarker.png";

const QColor DarkLine(50, 50, 50, 200);
const QColor LightLine(255, 255, 255, 200);

QImage scaledMarker(const QString &path, float factor)
{
    // A picture that fails to load stays null, and QPainter draws nothing for it.
    QImage image(path);
    if (image.isNull())
        return image;
    // Rounds to whole pixels: 15 px at a factor of 1.5 is 22.5 and becomes 23. An unchanged size
    // skips the smoothing, which keeps the picture sharp.
    const QSize size(int(std::lround(image.width() * factor)), int(std::lround(image.height() * factor)));
    if (size == image.size())
        return image;
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The four sides as separate lines, each starting one unit off its corner, as the frame has always
// been drawn (the nudge keeps the dashes of adjoining sides from meeting in one blob).
void drawSides(QPainter *painter, const QRectF &r)
{
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    painter->drawLine(QPointF(x, y + 1), QPointF(x + w, y));
    painter->drawLine(QPointF(x + w + 1, y), QPointF(x + w, y + h));
    painter->drawLine(QPointF(x + w, y + h - 1), QPointF(x, y + h));
    painter->drawLine(QPointF(x - 1, y + h), QPointF(x, y));
}

// Handle positions in hit code order: corners at even codes, edge midpoints at odd ones.
QPointF handlePoint(const QRectF &r, int code)
{
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    switch (code) {
    case TransformFrame::TopLeft: return QPointF(x, y);
    case TransformFrame::Top: return QPointF(x + w / 2, y);
    case TransformFrame::TopRight: return QPointF(x + w, y);
    case TransformFrame::Right: return QPointF(x + w, y + h / 2);
    case TransformFrame::BottomRight: return QPointF(x + w, y + h);
    case TransformFrame::Bottom: return QPointF(x + w / 2, y + h);
    case TransformFrame::BottomLeft: return QPointF(x, y + h);
    default: return QPointF(x, y + h / 2);
    }
}

// The direction a handle drags in, relative to the layer's angle.
const float HandleAngle[8] = {-45, 0, 45, 90, 135, 180, -135, -90};

} // namespace

// A dpiFactor of 0 counts as unknown; scaling by it would shrink the markers and the hit radius to
// nothing, so factor() then gives 1.
TransformFrame::TransformFrame()
    : TransformFrame(dpiFactor != 0.0f)
{
}

TransformFrame::TransformFrame(bool scaleByDpi)
    : m_scaleByDpi(scaleByDpi)
{
    // The pictures are scaled once, here, while the hit radius and stem length read the factor on
    // each call. A later change of dpiFactor would therefore not reach the markers.
    const float f = factor();
    m_rotateMarker = scaledMarker(QString::fromLatin1(RotateMarkerPath), f);
    m_frameMarker = scaledMarker(QString::fromLatin1(FrameMarkerPath), f);
}

float TransformFrame::factor() const
{
    return m_scaleByDpi ? dpiFactor : 1.0f;
}

QCursor TransformFrame::rotateCursor() const
{
    // A hot spot of -1, -1 makes Qt use the centre of the picture.
    if (!m_rotateCursor)
        m_rotateCursor = std::make_shared<QCursor>(QPixmap(QString::fromLatin1(RotateCursorPath)), -1, -1);
    return *m_rotateCursor;
}

QPointF TransformFrame::rotatePoint(QRectF frame) const
{
    // With a factor of 1, a frame at (100, 100) that is 200 wide has its handle at (200, 73).
    return QPointF(frame.x() + frame.width() / 2, frame.y() - 27.0 * factor());
}

bool TransformFrame::isNear(QPointF handle, QPointF pos) const
{
    return QVector2D(handle - pos).length() < 10.0f * factor();
}

void TransformFrame::setResizeCursor(QWidget *widget, float angle)
{
    // Whole degrees, folded into 0..359 (fmod keeps huge angles out of integer overflow).
    int a = std::isfinite(angle) ? int(std::fmod(std::trunc(angle), 360.0f)) : 0;
    // fmod keeps the sign, so -45 arrives here and becomes 315.
    if (a < 0)
        a += 360;
    Qt::CursorShape shape;
    // Eight sectors of about 45 degrees, with 0 pointing up; opposite directions share a shape,
    // and the first sector wraps around 0. The top-left handle of a layer turned by 90 gives -45 +
    // 90 = 45 and so the rising diagonal.
    if (a > 337 || a <= 22)
        shape = Qt::SizeVerCursor;
    else if (a <= 67)
        shape = Qt::SizeBDiagCursor;
    else if (a <= 112)
        shape = Qt::SizeHorCursor;
    else if (a <= 157)
        shape = Qt::SizeFDiagCursor;
    else if (a <= 202)
        shape = Qt::SizeVerCursor;
    else if (a <= 247)
        shape = Qt::SizeBDiagCursor;
    else if (a <= 292)
        shape = Qt::SizeHorCursor;
    else
        shape = Qt::SizeFDiagCursor;
    widget->setCursor(shape);
}

int TransformFrame::hitTest(QRectF frame, QPointF pos, QWidget *widget, bool pressed, float angle, bool edges)
{
    if (!widget)
        return Nothing;

    // The order of the tests decides overlaps: the rotate handle wins over corners, corners over
    // edge midpoints, and all of them over the interior, which would otherwise swallow the inner
    // part of each handle's hit circle.
    if (rotateHandle && isNear(rotatePoint(frame), pos)) {
        widget->setCursor(rotateCursor());
        return Rotate;
    }

    for (int pass = 0; pass < (edges ? 2 : 1); ++pass) {
        // First pass: the corners (TL, TR, BR, BL); second: the edge midpoints (T, R, B, L).
        for (int code = pass; code < 8; code += 2) {
            if (isNear(handlePoint(frame, code), pos)) {
                setResizeCursor(widget, angle + HandleAngle[code]);
                return code;
            }
        }
    }

    if (frame.contains(pos)) {
        // pressed changes only the hand shape, not the returned code.
        widget->setCursor(pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        return Inside;
    }

    if (rotateHandle) {
        widget->setCursor(Qt::ArrowCursor);
        return Nothing;
    }
    widget->setCursor(rotateCursor());
    return Rotate;
}

void TransformFrame::drawMarker(QPainter *painter, const QImage &marker, QPointF centre) const
{
    // Integer halves keep the marker on whole-pixel offsets: a width of 15 puts pixel 7, its
    // middle one, on the handle.
    const QPoint offset((marker.width() - 1) / 2, (marker.height() - 1) / 2);
    painter->drawImage(centre - QPointF(offset), marker);
}

void TransformFrame::draw(QPainter *painter, QRectF frame) const
{
    const qreal x = frame.x(), y = frame.y(), w = frame.width();
    const QPointF r = rotatePoint(frame);

    // The dash width follows the screen even for frames that keep unscaled handles.
    QPen pen(DarkLine, 1.5 * dpiFactor, Qt::DashLine);
    painter->setPen(pen);
    if (rotateHandle)
        painter->drawLine(QPointF(x + w / 2 + 0.01, y + 0.01), r);
    drawSides(painter, frame);

    // The light copy, shifted by one unit, lies beside the dark one, so the frame stands out on
    // bright and dark pictures alike.
    pen.setColor(LightLine);
    painter->setPen(pen);
    if (rotateHandle)
        painter->drawLine(QPointF(x + w / 2 + 1.5, y + 1), QPointF(r.x() + 0.5, r.y()));
    drawSides(painter, frame.translated(1, 1));

    // Markers come after the lines so that they cover the dashes at the corners.
    for (int code = TopLeft; code <= BottomLeft; code += 2)
        drawMarker(painter, m_frameMarker, handlePoint(frame, code));
    if (rotateHandle)
        drawMarker(painter, m_rotateMarker, r);
}

void TransformFrame::drawMarkers(QPainter *painter, QRectF frame) const
{
    // Odd codes only. A caller that passes edges to hitTest has to call this besides draw(), or
    // the edge handles react without being visible.
    for (int code = Top; code <= Left; code += 2)
        drawMarker(painter, m_frameMarker, handlePoint(frame, code));
}
