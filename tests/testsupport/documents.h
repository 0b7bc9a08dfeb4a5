#pragma once
// Ends a test's photos the way closing one does, for any number of them: the renderer is waited
// for and forgets the document, so no completion still queued can render a deleted one (a wait
// with the event loop turning runs such completions).

#include "engine/engine.h"
#include "presets/document.h"

inline void closeAllDocuments()
{
    Engine *engine = Engine::instance();
    engine->waitRenderer();
    while (engine->documents.size() > 1)
        delete engine->documents.takeFirst();
    engine->closeDocument();
    engine->currentIndex = -1;
}
