#pragma once
// The canvas tool of the geometry mode: the alignment grid over the view (the correction itself
// is render/geometrycorrection.h).

#include "tools/canvastool.h"

class Geometry : public CanvasTool {
    Q_OBJECT
public:
    explicit Geometry(QObject *parent = nullptr);
    ~Geometry() override;

    // Fit factor of the view while the geometry mode is active.
    float fitFactor = 0.95f;

    // The alignment grid over the whole view, when the document asks for it.
    void drawOverlay(QWidget *view, Document *document);
    void drawUi(QWidget *view, Document *document) override { drawOverlay(view, document); }
};
