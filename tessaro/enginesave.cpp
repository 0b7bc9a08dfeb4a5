// Full-resolution render and saving a photo.
#include "engine.h"

// SKELETONS, filled by the saving work.
void Engine::renderFinal() {}
bool Engine::save(QString &, int) { return false; }
