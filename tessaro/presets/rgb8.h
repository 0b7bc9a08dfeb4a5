#pragma once
// The program's colour value: three bytes in the order red, green, blue, no alpha, passed by value.

#include <QtGlobal>

struct rgb8 {
    quint8 r = 0;
    quint8 g = 0;
    quint8 b = 0;
};

inline bool operator==(rgb8 a, rgb8 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline bool operator!=(rgb8 a, rgb8 b) { return !(a == b); }
