#pragma once
// The manual colouring tool: its mouse handlers do nothing (the main window's view filter calls
// the engine's colouring dab); it draws the round brush cursor over the view.

#include "render/brushstamp.h"
#include "tools/canvastool.h"

class ColoringTool : public CanvasTool {
    Q_OBJECT
public:
    explicit ColoringTool(QObject *parent = nullptr) : CanvasTool(parent) {}

    void drawUi(QWidget *view, Document *document) override;

    // The cursor is drawn in view pixels, so the brush follows the screen factor.
    BrushStamp brushStamp{true};
};
