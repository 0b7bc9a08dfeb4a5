#pragma once
// Tolerances the edit-state records compare with.

#include <QRectF>
#include <QtGlobal>

namespace PresetCompare {

// Floating settings (angles, radii, amounts) count as equal within 0.15.
constexpr float FloatTolerance = 0.15f;

inline bool floatEqual(float a, float b)
{
    return qAbs(a - b) <= FloatTolerance;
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
