#pragma once
// The manual colouring tool: draws the brush cursor; the dabs are painted by the engine.
//
// STAND-IN, to be completed by the manual colouring work: it carries only its brush.

#include "gui/brushstamp.h"
#include "tools/canvastool.h"

class ColoringTool : public CanvasTool {
    Q_OBJECT
public:
    explicit ColoringTool(QObject *parent = nullptr) : CanvasTool(parent) {}

    // The cursor is drawn in view pixels, so the brush follows the screen factor.
    BrushStamp brushStamp{true};
};
