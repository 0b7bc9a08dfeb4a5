#pragma once
// The crop tool (canvas tool of the crop mode).
//
// STAND-IN, to be completed by the crop tool's own work: it carries only the members the engine
// uses so far; restore, rotation and reset do nothing yet.

#include "tools/canvastool.h"

class CropWidget;

class Crop : public CanvasTool {
    Q_OBJECT
public:
    explicit Crop(QObject *parent = nullptr) : CanvasTool(parent) {}

    // Fit factor of the view while the crop mode is active.
    float fitFactor = 0.95f;

    // The panel the tool reports to.
    void setCropWidget(CropWidget *widget) { m_cropWidget = widget; }
    CropWidget *cropWidget() const { return m_cropWidget; }

    // On entering the crop mode: takes up the document's saved crop rectangle.
    void restore() {}
    // STAND-IN, to be completed by the crop tool: cuts the current document's working image to
    // its crop rectangle; without recrop the rectangle's edges snap to the image borders first.
    void crop(bool recrop) { Q_UNUSED(recrop) }

public slots:
    // Re-renders the straightened preview at the angle.
    void rotateAndUpdate(float angle) { Q_UNUSED(angle) }
    // Gives the document the crop part of a default edit state.
    void reset() {}

private:
    CropWidget *m_cropWidget = nullptr;
};
