#pragma once
// The graduated filter tool: three parallel lines over the photo.
//
// STAND-IN, to be completed by the graduated filter's own work: no behaviour of its own yet.

#include "tools/spotremoval.h"

class Graduated : public SpotRemoval {
    Q_OBJECT
public:
    explicit Graduated(QObject *parent = nullptr) : SpotRemoval(parent) {}
};
