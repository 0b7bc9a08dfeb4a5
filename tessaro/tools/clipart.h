#pragma once
// The clipart layer tool: selects, moves, scales and rotates the picture layers.
//
// STAND-IN, to be completed by the clipart tool's own work: no behaviour yet.

#include "tools/canvastool.h"

class Clipart : public CanvasTool {
    Q_OBJECT
public:
    explicit Clipart(QObject *parent = nullptr) : CanvasTool(parent) {}
};
