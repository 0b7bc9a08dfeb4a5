#pragma once
// The CPU main view: shows the view buffer that the CPU render thread fills.
//
// STAND-IN, to be completed by the CPU rendering work: it has no render thread yet, so there is
// never anything to wait for.

#include "gui/drawwidget.h"

class CpuRenderer : public DrawWidget {
    Q_OBJECT
public:
    explicit CpuRenderer(QWidget *parent = nullptr) : DrawWidget(parent) {}

    // Blocks until the render thread has finished its current render.
    void waitForRender() {}
};
