#pragma once
// The radial filter tool: an ellipse with handles over the photo.
//
// STAND-IN, to be completed by the radial filter's own work: no behaviour of its own yet.

#include "tools/graduated.h"

class RadialGradient : public Graduated {
    Q_OBJECT
public:
    explicit RadialGradient(QObject *parent = nullptr) : Graduated(parent) {}
};
