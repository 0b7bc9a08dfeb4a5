#pragma once
// The stroke tool of the background extraction (foreground, background and eraser strokes).
//
// STAND-IN, to be completed by the background extraction's own work: it carries only its fit
// factor.

#include <QImage>

#include "tools/canvastool.h"

class FgExtractTool : public CanvasTool {
    Q_OBJECT
public:
    explicit FgExtractTool(QObject *parent = nullptr) : CanvasTool(parent) {}

    // Fit factor of the view while the background extraction is active.
    float fitFactor = 0.95f;
    // The GPU preview was in use when the tool opened.
    bool gpuWasOn = false;
    // Prepares the masks for the document's image. STAND-IN, to be completed by the background
    // extraction: prepares nothing.
    void init(Document *document) { Q_UNUSED(document) }
    // Renders the extracted object per the edit state; with mark, the document counts as using
    // the extraction. STAND-IN, to be completed by the background extraction: renders nothing.
    QImage renderResult(bool mark)
    {
        Q_UNUSED(mark)
        return QImage();
    }
};
