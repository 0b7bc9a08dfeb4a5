#pragma once
// Apply and Cancel reports of the tool panels through the usage hook: the tool's tag with the
// action, or with "No_Changed" when the edit state equals the panel's backup.

#include <QString>

class Preset;

namespace PanelUsage {

// Reports (tag, action) to UsageTracker::reportEvent, or (tag, "No_Changed") when the current
// document's edit state equals `backup` (floats within the edit-state tolerances). Nothing
// without a document.
void reportTool(const QString &tag, const QString &action, const Preset &backup);

} // namespace PanelUsage
