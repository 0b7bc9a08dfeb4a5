#pragma once
// The canvas tool of the patch mode: lasso selection dragged onto its source place.
//
// STAND-IN, to be completed by the patch tool's own work: no behaviour yet.

#include "tools/canvastool.h"

class Patch : public CanvasTool {
    Q_OBJECT
public:
    explicit Patch(QObject *parent = nullptr) : CanvasTool(parent) {}

    // The per-tool hook of a compute: the patch tool takes nothing over.
    void takeParameters(Document *document) { Q_UNUSED(document) }
    // STAND-IN, to be completed by the patch tool: drops the document's working region.
    void reset() {}
    // STAND-IN, to be completed by the patch tool: drops the working patch region.
    void resetRegion() {}

signals:
    void compute();
};
