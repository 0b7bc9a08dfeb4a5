#pragma once
// An 8-bit RGB colour as the edit-state records store it (toning colour, colour-balance levels).

#include <QtGlobal>

struct Rgb8 {
    uchar r = 0;
    uchar g = 0;
    uchar b = 0;

    bool operator==(const Rgb8 &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb8 &o) const { return !(*this == o); }
};
