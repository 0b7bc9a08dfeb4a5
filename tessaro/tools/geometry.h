#pragma once
// The geometry correction tool (lens distortion, perspective, rotation and flips).
//
// STAND-IN, to be completed by the geometry correction's own work: compute() does nothing yet.

#include "tools/canvastool.h"

class Geometry : public CanvasTool {
    Q_OBJECT
public:
    explicit Geometry(QObject *parent = nullptr) : CanvasTool(parent) {}

    // Fit factor of the view while the geometry mode is active.
    float fitFactor = 0.95f;

    // Applies the document's geometry correction to its working image on the CPU.
    void compute(Document *document) { Q_UNUSED(document) }
};
