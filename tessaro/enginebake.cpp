// Baking edits into the photo, and the analyses that fill an edit state from a photo.
#include "engine.h"

// SKELETONS, filled by the baking work.
void Engine::applyFacePlastic() {}
void Engine::applySunrays() {}
void Engine::rasterize() {}
void Engine::rasterizeRegions() {}
void Engine::rasterizeTransform() {}
void Engine::autoCorrect(bool, bool, bool, bool, bool, Preset *, QSize, const QImage *) {}
void Engine::computeAutoImprove(Preset &, QSize, QImage &) {}
QImage Engine::colorize(QImage &image, bool) { return image; }
