#pragma once
// The face-reshaping warp of one rendering call: a triangle mesh per face, built from the
// landmarks and moved by the reshaping values.
//
// STAND-IN, to be completed by the face reshaping work: applyCpu leaves the image unchanged.

#include <QImage>

class Preset;

class FaceWarp {
public:
    // Re-rasterises the 24-bit RGB image in place for every face with a reshaping value.
    void applyCpu(QImage &image, Preset &preset) { Q_UNUSED(image) Q_UNUSED(preset) }
};
