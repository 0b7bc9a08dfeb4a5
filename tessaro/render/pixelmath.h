#pragma once
// Byte conversions shared by the CPU pixel routines.

#include <QtGlobal>

#include <climits>

namespace PixelMath {

// trunc toward zero of any float. NaN and values below int's range give INT_MIN, those above
// give INT_MAX, so a stray NaN or infinity ends up clamped like any other out-of-range value.
inline int truncInt(float v)
{
    if (!(v >= -2147483520.0f))
        return INT_MIN;
    if (v >= 2147483520.0f)
        return INT_MAX;
    return int(v);
}

inline int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

inline uchar clampByte(int v)
{
    return uchar(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// trunc(v) clamped to 0..255. Safe for any float: NaN gives 0 and a value beyond int's range
// never reaches the conversion.
inline uchar truncByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return uchar(int(v));
}

// Nearest integer of a non-negative v with halves rounded away from zero, clamped to 0..255.
// v - trunc(v) is exact for these magnitudes, so this matches roundf without its cost.
inline uchar roundByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    int i = int(v);
    if (v - float(i) >= 0.5f)
        ++i;
    return uchar(i);
}

} // namespace PixelMath
