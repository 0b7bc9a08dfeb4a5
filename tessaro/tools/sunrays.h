#pragma once
// The sun-rays tool: drags the sun position and builds the ray layer.
//
// STAND-IN, to be completed by the sun-rays work: no behaviour yet.

#include "tools/canvastool.h"

class Sunrays : public CanvasTool {
    Q_OBJECT
public:
    explicit Sunrays(QObject *parent = nullptr) : CanvasTool(parent) {}
};
