#include "app/usagetracker.h"

UsageTracker *UsageTracker::instance()
{
    static UsageTracker tracker;
    return &tracker;
}

void UsageTracker::reportAction(const QString &name, const QString &value)
{
    if (sink)
        sink({name, value});
}
