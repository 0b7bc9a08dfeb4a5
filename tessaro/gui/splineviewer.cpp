/*
 * Edits a list of control points with the mouse and draws a natural cubic spline through them. A
 * press selects or inserts a point, moves drag or delete it, and the release clears the selection;
 * the list order, not a sort by x, decides how the points are joined. naturalCubicSpline computes
 * the coefficients and curvePolyline samples them. Painting and curveValues both use that
 * polyline, so the values handed out match the line on screen.
 */
#include "gui/splineviewer.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

const int Margin = 20;
const int Samples = 256;
const QColor GridColor(200, 200, 200);
const QColor PointColor(0, 0, 0);
const QColor CurveColor(255, 0, 0);

// Points sharing an x make zero divisors; such a term contributes nothing instead of NaN.
double safeDiv(double num, double den)
{
    return den == 0.0 ? 0.0 : num / den;
}

} // namespace

SplineViewer::SplineViewer(QWidget *parent)
    : QWidget(parent, Qt::WindowFlags())
    , gridPen(GridColor, 2, Qt::DashLine, Qt::RoundCap)
    , pointPen(PointColor, 2, Qt::SolidLine, Qt::RoundCap)
    , curvePen(CurveColor, 2, Qt::SolidLine, Qt::RoundCap)
{
}

// Does not emit changed(), which only mouse edits do. A drag in progress keeps its index, so
// mouseMoveEvent has to check it against the new size.
void SplineViewer::setPoints(const QPolygonF &points)
{
    controlPoints = points;
    controlPoints.detach();
    update();
}

QPolygonF SplineViewer::points() const
{
    return controlPoints;
}

QVector<SplineViewer::Segment> SplineViewer::naturalCubicSpline(const QVector<double> &x, const QVector<double> &y)
{
    // The number of intervals, one less than the points; the longer list is cut to the shorter,
    // and empty input gives -1.
    const int n = std::min(x.size(), y.size()) - 1;
    if (n < 1)
        return {};

    QVector<double> a(n + 1), h(n), alpha(n), l(n + 1), mu(n + 1), z(n + 1), b(n), c(n + 1), d(n);
    for (int i = 0; i <= n; ++i)
        a[i] = y[i];
    for (int i = 0; i < n; ++i)
        h[i] = x[i + 1] - x[i];

    // The right-hand side of the equations for c: three times the change of slope at each inner
    // point. For (0,0), (1,1), (2,0) the slopes are 1 and -1, so alpha[1] is -6.
    alpha[0] = 0;
    for (int i = 1; i < n; ++i)
        alpha[i] = safeDiv(3 * (a[i + 1] - a[i]), h[i]) - safeDiv(3 * (a[i] - a[i - 1]), h[i - 1]);

    l[0] = 1;
    mu[0] = 0;
    z[0] = 0;
    // Forward elimination of the tridiagonal system; each row needs mu and z of the row before. In
    // the example l[1] = 4, mu[1] = 0.25 and z[1] = -1.5.
    for (int i = 1; i < n; ++i) {
        l[i] = 2 * (x[i + 1] - x[i - 1]) - h[i - 1] * mu[i - 1];
        mu[i] = safeDiv(h[i], l[i]);
        z[i] = safeDiv(alpha[i] - h[i - 1] * z[i - 1], l[i]);
    }

    l[n] = 1;
    z[n] = 0;
    c[n] = 0;
    // Back substitution runs from the end because c[j] needs c[j + 1]. The example gives c[1] =
    // -1.5, b[0] = 1.5 and d[0] = -0.5, so the first segment reaches 0 + 1.5 - 0.5 = 1 at the
    // middle point.
    for (int j = n - 1; j >= 0; --j) {
        c[j] = z[j] - mu[j] * c[j + 1];
        b[j] = safeDiv(a[j + 1] - a[j], h[j]) - h[j] * (c[j + 1] + 2 * c[j]) / 3;
        d[j] = safeDiv(c[j + 1] - c[j], 3 * h[j]);
    }

    QVector<Segment> segments(n);
    for (int j = 0; j < n; ++j)
        segments[j] = Segment{a[j], b[j], c[j], d[j], x[j]};
    return segments;
}

QPolygonF SplineViewer::curvePolyline(const QPolygonF &points)
{
    if (points.size() < 2)
        return {};

    QVector<double> xs(points.size()), ys(points.size());
    for (int i = 0; i < points.size(); ++i) {
        xs[i] = points[i].x();
        ys[i] = points[i].y();
    }
    const QVector<Segment> segments = naturalCubicSpline(xs, ys);
    const int n = segments.size();

    QPolygonF result(Samples);
    // Both ends are copied, not evaluated, so the line meets the outer points exactly.
    result[0] = points.first();
    result[Samples - 1] = points.last();

    const float x0 = float(xs.first());
    // The width is divided by 256, not 255: from x = 20 to 276 the step is 1, sample 254 lies at
    // 274 and the copied last point at 276.
    const float step = float(xs.last() - xs.first()) / float(Samples);
    for (int j = 1; j < Samples - 1; ++j) {
        const float t = x0 + float(j) * step;
        // Points out of x order (dragged past a neighbour) leave samples in no interval: those
        // use the last segment.
        int seg = n - 1;
        // Intervals are open on the left and closed on the right, so a sample exactly on a point
        // belongs to the segment ending there. The first match wins if intervals overlap.
        for (int k = 1; k <= n; ++k) {
            if (xs[k - 1] < t && t <= xs[k]) {
                seg = k - 1;
                break;
            }
        }
        const Segment &s = segments[seg];
        const float dx = float(t - s.x);
        const float dx2 = dx * dx;
        const float dx3 = dx * dx * dx;
        const float y = float(s.a + s.b * dx + s.c * dx2 + s.d * dx3);
        result[j] = QPointF(t, y);
    }
    return result;
}

QVector<float> SplineViewer::curveValues() const
{
    if (controlPoints.size() < 2)
        return {};
    const QPolygonF poly = curvePolyline(controlPoints);
    // A widget too small for its margins still gives finite values.
    const float plot = float(std::max(1, height() - 2 * Margin));
    // At a height of 140 the plot is 100 px high: y = 20 gives 1, y = 70 gives 0.5 and y = 120
    // gives 0. Nothing is clamped, so a curve running into the margins leaves the range 0 to 1.
    QVector<float> values(poly.size());
    for (int i = 0; i < poly.size(); ++i)
        values[i] = 1.0f - (float(poly[i].y()) - float(Margin)) / plot;
    return values;
}

int SplineViewer::hitTest(double x, double y) const
{
    for (int i = 0; i < controlPoints.size(); ++i) {
        const float dx = float(controlPoints[i].x() - x);
        const float dy = float(controlPoints[i].y() - y);
        // Compares squared distances: an offset of (8, 3) gives 73 and hits, (8, 4) gives 80 and
        // misses.
        if (dx * dx + dy * dy < 80.0f)
            return i;
    }
    return -1;
}

void SplineViewer::mousePressEvent(QMouseEvent *event)
{
    const int x = qRound(event->localPos().x());
    const int y = qRound(event->localPos().y());
    selectedIndex = hitTest(x, y);
    if (selectedIndex < 0) {
        // Inserts before the first point with a larger x, which keeps a sorted list sorted; a
        // point with an equal x goes after the existing one.
        int index = 0;
        while (index < controlPoints.size() && controlPoints[index].x() <= x)
            ++index;
        controlPoints.insert(index, QPointF(x, y));
        selectedIndex = index;
    }
    // A point that was hit also jumps to the pointer, so a press alone can move it by a few
    // pixels.
    controlPoints[selectedIndex] = QPointF(x, y);
    update();
    emit changed();
}

void SplineViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (selectedIndex < 0 || selectedIndex >= controlPoints.size())
        return;
    const QPointF p(qRound(event->localPos().x()), qRound(event->localPos().y()));
    controlPoints[selectedIndex] = p;
    // The borders themselves still count as inside. Once the point is removed the index is -1, so
    // the rest of the same drag does nothing and coming back does not restore it.
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height()) {
        controlPoints.remove(selectedIndex);
        selectedIndex = -1;
    }
    update();
    emit changed();
}

void SplineViewer::mouseReleaseEvent(QMouseEvent *)
{
    selectedIndex = -1;
}

void SplineViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    const int w = width();
    const int h = height();
    painter.setPen(gridPen);
    painter.drawLine(Margin, Margin, w - Margin, Margin);
    painter.drawLine(Margin, h - Margin, w - Margin, h - Margin);
    for (int i = 0; i <= 4; ++i) {
        // Multiplying before dividing puts the last line exactly on the right margin: a plot 203
        // px wide gets offsets 0, 50, 101, 152 and 203.
        const int x = Margin + i * (w - 2 * Margin) / 4;
        painter.drawLine(x, Margin, x, h - Margin);
    }

    if (controlPoints.size() >= 2) {
        painter.setPen(curvePen);
        painter.drawPolyline(curvePolyline(controlPoints));
    }

    painter.setPen(pointPen);
    for (const QPointF &p : controlPoints)
        painter.drawEllipse(QRectF(p.x() - 1, p.y() - 1, 2, 2));
}
