#pragma once
// A small interactive curve editor: clicks add control points, drags move them, dragging a point
// out of the widget deletes it, and a natural cubic spline is drawn through the points over a
// dashed grid. Points are kept in widget pixels (y grows downwards); the plot area is the widget
// minus a 20 px margin on every side.

#include <QPen>
#include <QPolygonF>
#include <QVector>
#include <QWidget>

class SplineViewer : public QWidget {
    Q_OBJECT
public:
    // One piece of a natural cubic spline: on [x, next x] the curve is
    // a + b·dx + c·dx² + d·dx³ with dx = position - x.
    struct Segment {
        double a, b, c, d, x;
    };

    explicit SplineViewer(QWidget *parent = nullptr);

    void setPoints(const QPolygonF &points);
    QPolygonF points() const;

    // The curve's height in the plot area (0 on the bottom line, 1 on the top line) at each of
    // the 256 samples of curvePolyline(); empty with fewer than two points.
    QVector<float> curveValues() const;

    // Index of the first point within about 9 px of (x, y), -1 when none.
    int hitTest(double x, double y) const;

    // Natural spline (second derivative 0 at both ends) through (x[i], y[i]) in list order; one
    // segment per neighbouring pair. A pair sharing an x gives a flat, finite segment.
    static QVector<Segment> naturalCubicSpline(const QVector<double> &x, const QVector<double> &y);
    // 256 samples of the spline through at least two points, from the first point to the last.
    static QPolygonF curvePolyline(const QPolygonF &points);

signals:
    void changed();

protected slots:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPen gridPen;
    QPen pointPen;
    QPen curvePen;
    QPolygonF controlPoints;
    int selectedIndex = -1;
};
