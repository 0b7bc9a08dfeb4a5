// Compute orchestration: gathering the panels' values, preparing the working image and handing
// the document to the active renderer.
#include "engine.h"

// SKELETONS, filled by the compute orchestration work.
void Engine::precompute(bool) {}
void Engine::precompute() { precompute(false); }
void Engine::compute() {}
void Engine::computeOnly() {}
void Engine::updateHistogram() {}
void Engine::resetTools() {}
bool Engine::hasRegionEdits() const { return false; }
void Engine::warpFaces(QImage &, Preset &) {}
void Engine::applyPatch(QImage &, Preset &) {}
