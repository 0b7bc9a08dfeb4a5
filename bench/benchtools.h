#pragma once
// The canvas tools for benchmarks without a main window: one set and router, made once and
// listening to the engine as the window's do.

#include <QApplication>

#include "engine/engine.h"
#include "tools/toolrouter.h"
#include "tools/toolset.h"

inline ToolSet *benchTools()
{
    static ToolSet *tools = new ToolSet(Engine::instance(), qApp);
    return tools;
}

inline ToolRouter *benchRouter()
{
    static ToolRouter *router = new ToolRouter(Engine::instance(), benchTools(), qApp);
    return router;
}
