#pragma once
// Tolerances of the edit-state comparisons: two states that differ by less are the same for the
// user (no history step, no "modified" mark).

#include <QPointF>
#include <QSizeF>
#include <cmath>

namespace Tolerance {

// Absolute, per coordinate: a sub-pixel drift from arithmetic must not count as an edit.
constexpr double Point = 1e-12;
// Slider-driven floating values (angles and the like).
constexpr double Value = 0.15;

inline bool pointsEqual(const QPointF &a, const QPointF &b)
{
    return std::abs(a.x() - b.x()) <= Point && std::abs(a.y() - b.y()) <= Point;
}

inline bool sizesEqual(const QSizeF &a, const QSizeF &b)
{
    return std::abs(a.width() - b.width()) <= Point && std::abs(a.height() - b.height()) <= Point;
}

inline bool valuesEqual(double a, double b)
{
    return std::abs(a - b) <= Value;
}

} // namespace Tolerance
