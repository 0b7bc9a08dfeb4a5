#pragma once
// The part masks of a detected face, built from its landmarks on the photo.

#include <QImage>
#include <atomic>

#include "presets/face.h"

namespace FaceMasks {

// Builds the 15 part masks, the wrinkle map and the colour statistics of `face` on the working
// image (RGB888); positions are pixels of that image. Ends early, clearing the face, when
// stopFlag is raised.
void createMasks(Face &face, const QImage &image);

// The stop flag of the engine's background work; null means never stopped.
extern std::atomic<bool> *stopFlag;

} // namespace FaceMasks
