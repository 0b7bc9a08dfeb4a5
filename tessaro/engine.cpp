/*
 * Creates the process-wide engine on the first call to instance().
 */
#include "engine.h"

Engine *Engine::instance()
{
    static Engine engine;
    return &engine;
}
