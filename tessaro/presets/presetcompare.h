#pragma once
// Tolerances of the edit-state comparisons: two states that differ by less are the same for the
// user (no history step, no "modified" mark).

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtGlobal>

namespace PresetCompare {

// Slider-driven floating settings (angles, radii, amounts) count as equal within 0.15.
constexpr float FloatTolerance = 0.15f;
// Points and sizes: absolute, per coordinate, so sub-pixel drift from arithmetic is no edit.
constexpr double PointTolerance = 1e-12;

inline bool floatEqual(float a, float b)
{
    return qAbs(a - b) <= FloatTolerance;
}

inline bool coordinateEqual(double a, double b)
{
    return qAbs(a - b) <= PointTolerance;
}

inline bool pointEqual(const QPointF &a, const QPointF &b)
{
    return coordinateEqual(a.x(), b.x()) && coordinateEqual(a.y(), b.y());
}

inline bool sizeEqual(const QSizeF &a, const QSizeF &b)
{
    return coordinateEqual(a.width(), b.width()) && coordinateEqual(a.height(), b.height());
}

// Relative comparison of one coordinate: |a - b| * 1e12 <= min(|a|, |b|), so an exact zero
// equals only an exact zero.
inline bool fuzzyEqual(double a, double b)
{
    return qAbs(a - b) * 1000000000000. <= qMin(qAbs(a), qAbs(b));
}

inline bool rectEqual(const QRectF &a, const QRectF &b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y()) && fuzzyEqual(a.width(), b.width())
        && fuzzyEqual(a.height(), b.height());
}

} // namespace PresetCompare
