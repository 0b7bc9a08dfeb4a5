#pragma once
// Equality of two region lists: the count, then every element in order.

#include <QVector>

#include "presets/regionpreset.h"

inline bool sameRegions(const QVector<RegionPreset> &a, const QVector<RegionPreset> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!a[i].isEqual(b[i]))
            return false;
    return true;
}
