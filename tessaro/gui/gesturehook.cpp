#include "gui/gesturehook.h"

namespace {

// Set once by the window on the GUI thread; read only there.
GestureHook::Hook &current()
{
    static GestureHook::Hook hook;
    return hook;
}

} // namespace

void GestureHook::set(Hook hook)
{
    current() = std::move(hook);
}

void GestureHook::ended(int delayMs)
{
    if (const Hook &hook = current())
        hook(delayMs);
}
