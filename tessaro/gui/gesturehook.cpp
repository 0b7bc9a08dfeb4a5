/*
 * Holds one process-wide callback for finished gestures, and marks windows with a dynamic property
 * to show who handles undo keys.
 */
#include "gui/gesturehook.h"

#include <QVariant>
#include <QWidget>

namespace {

const char *const HistoryKeysProperty = "tessaroHistoryKeys";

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
    // An empty hook tests false, so the call is skipped.
    if (const Hook &hook = current())
        hook(delayMs);
}

void GestureHook::claimHistoryKeys(QWidget *window)
{
    window->setProperty(HistoryKeysProperty, true);
}

bool GestureHook::historyKeysClaimed(const QWidget *widget)
{
    // A window never marked yields an invalid variant, which reads as false.
    const QWidget *window = widget->window();
    return window && window->property(HistoryKeysProperty).toBool();
}
