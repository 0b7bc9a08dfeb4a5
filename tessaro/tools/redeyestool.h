#pragma once
// The red-eye tool: a click adds a round red-eye region of the brush size.
//
// STAND-IN, to be completed by the red-eye tool's own work: it carries only its brush.

#include "gui/brushstamp.h"
#include "tools/canvastool.h"

class RedEyesTool : public CanvasTool {
    Q_OBJECT
public:
    explicit RedEyesTool(QObject *parent = nullptr) : CanvasTool(parent) {}

    // Sizes are image pixels, so the brush is not scaled by the screen factor.
    BrushStamp brushStamp{false};
};
