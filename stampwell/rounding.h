#pragma once
// Page arithmetic takes values to the nearest integer with halves going to the even neighbour
// (the default floating-point rounding mode), never qRound's halves-away-from-zero.

#include <climits>
#include <cmath>

inline int nearestInt(double v)
{
    const double r = std::nearbyint(v);
    if (!(r == r)) // NaN
        return 0;
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

// Counts of whole copies are cut toward zero.
inline int truncInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}
