/*
 * Compares the open document's edit state with the backup a panel hands in and sends one usage
 * event, so Apply without a change counts as "No_Changed".
 */
#include "panels/usagereport.h"

#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"

namespace PanelUsage {

void reportTool(const QString &tag, const QString &action, const Preset &backup)
{
    const Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    const bool unchanged = doc->preset.isEqual(backup, false, false, false);
    UsageTracker::instance()->reportEvent(tag, unchanged ? QStringLiteral("No_Changed") : action);
}

} // namespace PanelUsage
