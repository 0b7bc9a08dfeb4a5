#pragma once
// The canvas tool of the patch mode: lasso selection dragged onto its source place.
//
// STAND-IN, to be completed by the patch tool's own work: no behaviour yet.

#include "tools/canvastool.h"

class Patch : public CanvasTool {
    Q_OBJECT
public:
    explicit Patch(QObject *parent = nullptr) : CanvasTool(parent) {}
};
