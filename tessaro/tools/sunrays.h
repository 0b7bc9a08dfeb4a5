#pragma once
// The sun-rays tool: drags the sun position and builds the ray layer.
//
// STAND-IN, to be completed by the sun-rays work: no behaviour yet.

#include "tools/canvastool.h"

#include <QImage>

class Document;
class SunraysPreset;

class Sunrays : public CanvasTool {
    Q_OBJECT
public:
    explicit Sunrays(QObject *parent = nullptr) : CanvasTool(parent) {}

    // Builds the document's ray layer (image slot 7) from the source; at once when the amount
    // is 0. fullSize works at the source's size instead of the 1024 x 1024 preview size.
    void computeRays(const QImage &source, SunraysPreset &preset, Document *document, bool fullSize)
    {
        Q_UNUSED(source) Q_UNUSED(preset) Q_UNUSED(document) Q_UNUSED(fullSize)
    }
    // Blends the ray layer into the image on the CPU.
    void blendRays(QImage &image, QImage &rays, SunraysPreset &preset)
    {
        Q_UNUSED(image) Q_UNUSED(rays) Q_UNUSED(preset)
    }
};
