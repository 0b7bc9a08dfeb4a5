#pragma once
// The stroke tool of the background extraction (foreground, background and eraser strokes).
//
// STAND-IN, to be completed by the background extraction's own work: it carries only its fit
// factor.

#include "tools/canvastool.h"

class FgExtractTool : public CanvasTool {
    Q_OBJECT
public:
    explicit FgExtractTool(QObject *parent = nullptr) : CanvasTool(parent) {}

    // Fit factor of the view while the background extraction is active.
    float fitFactor = 0.95f;
};
