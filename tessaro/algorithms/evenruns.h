#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

// `count` runs one after another over `length` pixels, as even as whole pixels allow: the start
// and end (past the last pixel) of each. Work cut this way ends at the same time on every core.
inline std::vector<std::pair<int, int>> evenRuns(int length, int count)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(int(qint64(length) * i / count), int(qint64(length) * (i + 1) / count));
    return out;
}
