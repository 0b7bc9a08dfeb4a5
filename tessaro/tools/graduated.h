#pragma once
// The graduated filter tool: three parallel lines over the photo.
//
// STAND-IN, to be completed by the graduated filter's own work: no behaviour of its own yet.

#include "tools/spotremoval.h"

class Graduated : public SpotRemoval {
    Q_OBJECT
public:
    explicit Graduated(QObject *parent = nullptr) : SpotRemoval(parent) {}

    // The radial filter inherits this one. STAND-IN, to be completed by the graduated filter:
    // does nothing yet.
    void takeParameters(Document *document) override { Q_UNUSED(document) }
};
