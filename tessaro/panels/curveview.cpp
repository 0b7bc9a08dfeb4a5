/*
 * Turns mouse gestures into changes to the control points of one selected channel and paints the
 * result. Points live in the unit square with y pointing up; updateChannel clamps them and derives
 * the pixel handles and the sampled polyline. paintEvent draws from those two alone, so a change
 * to the points shows only after updateCurves. A press inserts, picks or removes a point, moves
 * drag the picked one, and the release lets go of it.
 */
#include "panels/curveview.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor channelColors[4] = {QColor(210, 210, 210, 255), QColor(255, 140, 140, 255),
                                 QColor(120, 210, 120, 255), QColor(155, 155, 255, 255)};
const QColor backgroundColor(49, 51, 55, 255);
const QColor borderColor(30, 30, 30, 255);
const QColor gridColor(200, 200, 200, 30);

// Closest a point may come to its neighbours in x.
constexpr double Gap = 0.025;
constexpr float HitDistance = 0.05f;
constexpr int Samples = 256;

void clampPoints(QPolygonF &points, double minX, double maxX, double minY, double maxY)
{
    for (QPointF &p : points)
        p = QPointF(qBound(minX, p.x(), maxX), qBound(minY, p.y(), maxY));
}

void ensureTwoPoints(QPolygonF &points)
{
    if (points.size() < 2)
        points = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1, 1)});
}

QPen pen(const QColor &color, qreal width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(color), width, style, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

CurveView::CurveView(QWidget *parent) : QWidget(parent) {}

QSize CurveView::sizeHint() const
{
    return QSize(304, 304);
}

QPolygonF &CurveView::points(int index)
{
    switch (index) {
    case 1: return curves.r;
    case 2: return curves.g;
    case 3: return curves.b;
    default: return curves.rgb;
    }
}

// The selected index belongs to the old channel's list, so it can't carry over. An index of -1, as
// a combo box without a choice gives, lands on channel 0.
void CurveView::setChannel(int index)
{
    channel = qBound(0, index, 3);
    selected = -1;
}

void CurveView::setShowAllChannels(bool show)
{
    showAllChannels = show;
    update();
}

void CurveView::setCurvePreset(const CurvePreset &preset)
{
    curves = preset;
    for (int i = 0; i < 4; ++i)
        ensureTwoPoints(points(i));
    // The dragged point may be gone from the new list.
    if (selected >= points(channel).size())
        selected = -1;
    updateCurves();
}

void CurveView::updateChannel(int index)
{
    QPolygonF &list = points(index);
    ensureTwoPoints(list);
    clampPoints(list, 0, 1, 0, 1);
    const double w = width();
    const double h = height();
    // Flips y, since widget pixels count downwards: in a 304 x 304 view the point (0.5, 0.25)
    // lands at (152, 228).
    const auto toPixel = [w, h](const QPointF &p) { return QPointF(w * p.x(), h - h * p.y()); };

    QPolygonF samples;
    sampleCurve(list, samples, Samples);

    QPolygonF &handle = handles[index];
    handle.clear();
    for (const QPointF &p : qAsConst(list))
        handle.append(toPixel(p));
    // Only the drawn handle moves inwards, not the stored point: at 304 x 304 the point (0, 0) is
    // drawn at (3, 301).
    clampPoints(handle, 3, w - 3, 3, h - 3);

    QPolygonF &line = polylines[index];
    line.clear();
    for (const QPointF &p : qAsConst(samples))
        line.append(toPixel(p));
    // The end points can be dragged inwards, so the line is continued level from its first and
    // last sample to the widget's edges.
    if (!line.isEmpty()) {
        const double first = line.first().y();
        const double last = line.last().y();
        line.prepend(QPointF(0, first));
        line.append(QPointF(w, last));
    }
    clampPoints(line, 3, w - 3, 3, h - 3);
}

void CurveView::updateCurves()
{
    for (int i = 0; i < 4; ++i)
        updateChannel(i);
    update();
}

// The result isn't clamped: a drag beyond the widget gives values outside 0..1, which
// mouseMoveEvent or updateChannel brings back. A zero width or height counts as 1 to avoid
// dividing by zero.
QPointF CurveView::toCurve(const QPoint &pos) const
{
    const double w = width() > 0 ? width() : 1;
    const double h = height() > 0 ? height() : 1;
    return QPointF(pos.x() / w, 1.0 - pos.y() / h);
}

// Distance is measured in curve units, about 15 pixels in a 304 pixel view. Points may be as close
// as Gap, so several can be in reach; the first in list order wins, not the nearest.
int CurveView::pointAt(const QPointF &pos)
{
    const QPolygonF &list = points(channel);
    for (int i = 0; i < list.size(); ++i) {
        const float dx = float(list[i].x() - pos.x());
        const float dy = float(list[i].y() - pos.y());
        if (std::sqrt(dx * dx + dy * dy) < HitDistance)
            return i;
    }
    return -1;
}

void CurveView::mousePressEvent(QMouseEvent *event)
{
    const QPointF p = toCurve(event->pos());
    QPolygonF &list = points(channel);
    const int hit = pointAt(p);
    if (hit < 0) {
        // A new point needs more than Gap to both neighbours, which also keeps the list sorted by
        // x. With points at 0 and 1, a press at x = 0.02 adds nothing, while one at 0.3 goes in at
        // index 1 and can be dragged at once.
        int gap = -1;
        for (int i = 1; i < list.size(); ++i) {
            if (list[i - 1].x() + Gap < p.x() && p.x() < list[i].x() - Gap)
                gap = i;
        }
        if (gap > 0) {
            list.insert(gap, p);
            selected = gap;
        }
    } else if (event->button() == Qt::LeftButton) {
        selected = hit;
    } else if (event->button() == Qt::RightButton) {
        // The end points can't be removed, so the list never drops below two points here.
        if (hit > 0 && hit < list.size() - 1) {
            list.remove(hit);
            // A drag of a later point continues on the same point.
            if (selected == hit)
                selected = -1;
            else if (selected > hit)
                --selected;
        }
    }
    // Comes before the signals, so that a listener asking for curvePreset() gets clamped points.
    updateCurves();
    emit valueChanged();
    emit manualValueChanged();
}

void CurveView::mouseMoveEvent(QMouseEvent *event)
{
    QPolygonF &list = points(channel);
    if (selected >= list.size())
        selected = -1;
    if (selected >= 0) {
        const QPointF p = toCurve(event->pos());
        const int s = selected;
        const double lower = s > 0 ? list[s - 1].x() + Gap : 0.0;
        const double upper = s < list.size() - 1 ? list[s + 1].x() - Gap : 1.0;
        // With neighbours less than twice Gap apart, lower exceeds upper and upper wins: between
        // 0.50 and 0.54 the limits are 0.525 and 0.515, and x becomes 0.515.
        const double x = std::min(upper, std::max(lower, p.x()));
        const double y = qBound(0.0, p.y(), 1.0);
        list[s] = QPointF(x, y);
    }
    updateCurves();
    emit valueChanged();
}

void CurveView::mouseReleaseEvent(QMouseEvent *)
{
    selected = -1;
    updateCurves();
    emit valueChanged();
}

// Qt delivers a normal press and release before this event, so a double-click on an empty spot
// first inserts a point and then removes it here.
void CurveView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPolygonF &list = points(channel);
    const int hit = pointAt(toCurve(event->pos()));
    if (hit > 0 && hit < list.size() - 1) {
        list.remove(hit);
        if (selected == hit)
            selected = -1;
        else if (selected > hit)
            --selected;
    }
    updateCurves();
    emit valueChanged();
    emit manualValueChanged();
}

void CurveView::resizeEvent(QResizeEvent *)
{
    // Limits the width to the height, which resizes a view that is too wide once more. For a view
    // narrower than tall it raises the earlier limit, so the width can grow again.
    if (height() != width())
        setMaximumWidth(height());
    updateCurves();
}

void CurveView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), backgroundColor);

    painter.setPen(pen(gridColor, 2, Qt::DashLine));
    for (int k = 1; k <= 3; ++k) {
        painter.drawLine(k * w / 4, 0, k * w / 4, h);
        painter.drawLine(0, k * h / 4, w, k * h / 4);
    }

    if (showAllChannels) {
        painter.setOpacity(0.4);
        for (int i = 0; i < 4; ++i) {
            if (i == channel)
                continue;
            painter.setPen(pen(channelColors[i], 1.5));
            painter.drawPolyline(polylines[i]);
        }
        painter.setOpacity(1);
    }

    // The fill hides the curve inside the handles; a polyline ignores the brush.
    painter.setBrush(backgroundColor);
    painter.setPen(pen(channelColors[channel], 2.5));
    painter.drawPolyline(polylines[channel]);
    for (const QPointF &p : qAsConst(handles[channel]))
        painter.drawEllipse(QRectF(p.x() - 3.5, p.y() - 3.5, 7, 7));

    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the widget's edge, so 2 of its 4 pixels are visible.
    painter.setPen(pen(borderColor, 4));
    painter.drawRect(QRect(0, 0, w, h));
}
